#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>
#include <variant>

namespace HalcyraKit {

// Sign in: an assertion by a discoverable credential of `relyingParty` over the client data
// whose SHA-256 is `clientDataHash`.
struct SecurityKeyAssertionRequest {
    QString relyingParty;
    QByteArray clientDataHash;

    bool operator==(const SecurityKeyAssertionRequest&) const = default;
};

// Add a passkey: a new discoverable credential of `relyingParty` for the account `userID`.
struct SecurityKeyRegistrationRequest {
    QString relyingParty;
    QByteArray clientDataHash;
    QByteArray userID;
    QString userName;

    bool operator==(const SecurityKeyRegistrationRequest&) const = default;
};

using SecurityKeyRequest = std::variant<SecurityKeyAssertionRequest, SecurityKeyRegistrationRequest>;

struct SecurityKeyAssertion {
    QByteArray credentialID;
    QByteArray authenticatorData;
    QByteArray signature;

    bool operator==(const SecurityKeyAssertion&) const = default;
};

// A new credential's attestation in its parts: the statement's format, the raw authenticator
// data and the statement itself as a CBOR map (empty when the key gave none).
struct SecurityKeyAttestation {
    QString format;
    QByteArray authenticatorData;
    QByteArray statement;

    bool operator==(const SecurityKeyAttestation&) const = default;
};

// What an authenticator answered. Nothing ties the kind of answer to the kind of request; the
// caller checks that it got what it asked for.
using SecurityKeyAnswer = std::variant<SecurityKeyAssertion, SecurityKeyAttestation>;

// The device side of a passkey ceremony: a security key, or a scripted one in tests.
class SecurityKeyAuthenticator {
public:
    virtual ~SecurityKeyAuthenticator() = default;

    // Runs `request` on the key and blocks until the user has touched it; called off the GUI
    // thread. Throws Platform::CancellationError once `cancel` is stopped (the waiting key is
    // told to stop), and a HalcyraError with the code "passkey" when no key is connected or
    // the key refuses.
    virtual SecurityKeyAnswer perform(const SecurityKeyRequest& request, std::stop_token cancel) = 0;
};

} // namespace HalcyraKit
