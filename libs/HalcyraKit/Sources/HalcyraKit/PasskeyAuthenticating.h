#pragma once

#include "HalcyraBackend.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace HalcyraKit {

// A new passkey as the authenticator made it, for the endpoint that adds it to the account.
struct PasskeyRegistration {
    // The client data JSON exactly as it was signed.
    QByteArray clientDataJSON;
    // The attestation object: the CBOR map of "fmt", "attStmt" and "authData".
    QByteArray attestationObject;

    bool operator==(const PasskeyRegistration&) const = default;
};

// How the account core asks for a passkey ceremony: signing the service's challenge with an
// existing passkey, or making a new one for the signed-in account. Called from the GUI thread.
// A ceremony the user cancels ends in Platform::CancellationError, which is never shown; every
// other failure is a HalcyraError with the code "passkey".
class PasskeyAuthenticating {
public:
    virtual ~PasskeyAuthenticating() = default;

    // An assertion over `challenge` by a passkey of this service the user picks.
    virtual QCoro::Task<PasskeyAssertion> assertPasskey(QByteArray challenge) = 0;
    // A new passkey for the account `userID` named `name`, answering `challenge`.
    virtual QCoro::Task<PasskeyRegistration> registerPasskey(QByteArray challenge, QByteArray userID, QString name) = 0;
};

} // namespace HalcyraKit
