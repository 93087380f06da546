#pragma once

#include "PasskeyAuthenticating.h"
#include "PasskeyPresenter.h"
#include "SecurityKeyAuthenticator.h"

#include <memory>

namespace Platform {
class SerialQueue;
}

namespace HalcyraKit {

// Passkey ceremonies on a security key. This system has no platform authenticator, so the
// ceremony a browser would run is done here: the client data JSON is built for the service's
// web origin ("https://" and the relying party), its SHA-256 goes to the key, and a new
// credential's parts are assembled into the standard attestation object. While the key waits
// for a touch, the presenter's prompt sits window-modal on the anchor window; its Cancel stops
// the key and the ceremony ends in Platform::CancellationError.
class SystemPasskeys final : public PasskeyAuthenticating {
public:
    // `relyingParty` is the configuration's passkeyRelyingParty, the service's web domain.
    SystemPasskeys(QString relyingParty, std::shared_ptr<SecurityKeyAuthenticator> authenticator,
        std::shared_ptr<PasskeyPresenter> presenter);
    ~SystemPasskeys() override;

    const QString& relyingParty() const { return m_relyingParty; }

    // Fails with the "passkey" error "The passkey couldn’t be used. Try again." when the key
    // answers with anything but an assertion carrying credential, authenticator data and
    // signature.
    QCoro::Task<PasskeyAssertion> assertPasskey(QByteArray challenge) override;
    // Fails with "The passkey couldn’t be saved. Try again." when the key answers with anything
    // but an attestation with a format, authenticator data and a statement that is a CBOR map.
    QCoro::Task<PasskeyRegistration> registerPasskey(QByteArray challenge, QByteArray userID, QString name) override;

    // The client data JSON of a ceremony of `type` ("webauthn.get" or "webauthn.create"):
    // type, challenge as unpadded base64url and origin, in that order, without blanks.
    QByteArray clientDataJSON(const char* type, const QByteArray& challenge) const;

private:
    QCoro::Task<SecurityKeyAnswer> perform(SecurityKeyRequest request, PasskeyCeremony ceremony);

    QString m_relyingParty;
    std::shared_ptr<SecurityKeyAuthenticator> m_authenticator;
    std::shared_ptr<PasskeyPresenter> m_presenter;
    // One ceremony at a time talks to the key; a ceremony that outlives this object keeps the
    // queue alive through its own reference.
    std::shared_ptr<Platform::SerialQueue> m_queue;
};

} // namespace HalcyraKit
