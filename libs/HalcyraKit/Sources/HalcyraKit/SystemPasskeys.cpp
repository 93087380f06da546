/*
 * Runs WebAuthn ceremonies on a security key in place of a browser. Each public call builds the
 * client data JSON, gives its SHA-256 and the relying party to perform, then checks the kind and
 * the parts of the answer. perform runs the authenticator on a serial queue away from the GUI
 * thread while the presenter's prompt is shown. The prompt's cancel callback becomes a stop
 * request on the token the authenticator watches.
 */
#include "SystemPasskeys.h"

#include "Base64URL.h"
#include "HalcyraCrypto.h"
#include "PasskeyCbor.h"
#include "PasskeyErrors.h"
#include "SerialQueue.h"

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

namespace HalcyraKit {

SystemPasskeys::SystemPasskeys(QString relyingParty, std::shared_ptr<SecurityKeyAuthenticator> authenticator,
    std::shared_ptr<PasskeyPresenter> presenter)
    : m_relyingParty(std::move(relyingParty))
    , m_authenticator(std::move(authenticator))
    , m_presenter(std::move(presenter))
    , m_queue(std::make_shared<Platform::SerialQueue>(QStringLiteral("com.vexlo.halcyra.passkeys")))
{
}

SystemPasskeys::~SystemPasskeys() = default;

QByteArray SystemPasskeys::clientDataJSON(const char* type, const QByteArray& challenge) const
{
    nlohmann::ordered_json clientData;
    clientData["type"] = type;
    clientData["challenge"] = base64URLEncoded(challenge).toStdString();
    clientData["origin"] = (QStringLiteral("https://") + m_relyingParty).toStdString();
    return QByteArray::fromStdString(clientData.dump());
}

QCoro::Task<PasskeyAssertion> SystemPasskeys::assertPasskey(QByteArray challenge)
{
    const QByteArray clientData = clientDataJSON("webauthn.get", challenge);
    QCoro::Task<SecurityKeyAnswer> ceremony
        = perform(SecurityKeyAssertionRequest { m_relyingParty, sha256(clientData) }, PasskeyCeremony::signIn);
    const SecurityKeyAnswer answer = co_await ceremony;
    // get_if yields null when the key answered with an attestation, so an answer of the wrong kind
    // fails the same way as an empty part.
    const auto* assertion = std::get_if<SecurityKeyAssertion>(&answer);
    if (!assertion || assertion->credentialID.isEmpty() || assertion->authenticatorData.isEmpty()
        || assertion->signature.isEmpty())
        throw PasskeyErrors::notUsed();
    // The client data returned is the exact byte string that was hashed, so the service can
    // recompute the hash the key signed.
    co_return PasskeyAssertion { assertion->credentialID, clientData, assertion->authenticatorData,
        assertion->signature };
}

QCoro::Task<PasskeyRegistration> SystemPasskeys::registerPasskey(QByteArray challenge, QByteArray userID, QString name)
{
    const QByteArray clientData = clientDataJSON("webauthn.create", challenge);
    QCoro::Task<SecurityKeyAnswer> ceremony
        = perform(SecurityKeyRegistrationRequest { m_relyingParty, sha256(clientData), userID, name },
            PasskeyCeremony::registration);
    const SecurityKeyAnswer answer = co_await ceremony;
    const auto* attestation = std::get_if<SecurityKeyAttestation>(&answer);
    // Both a missing attestation and one that attestationObject cannot assemble end in notSaved.
    const auto object = attestation ? attestationObject(*attestation) : std::nullopt;
    if (!object)
        throw PasskeyErrors::notSaved();
    co_return PasskeyRegistration { clientData, *object };
}

QCoro::Task<SecurityKeyAnswer> SystemPasskeys::perform(SecurityKeyRequest request, PasskeyCeremony ceremony)
{
    // Without a window there is nowhere to ask for the touch, so nothing starts.
    QObject* anchor = passkeyAnchor(*m_presenter);

    // The queue lives on with this ceremony: destroying it while the key waits would block the
    // GUI thread, and with it the prompt's Cancel, until the key gives up.
    const std::shared_ptr<Platform::SerialQueue> queue = m_queue;
    // The stop source is shared. The prompt's cancel callback owns it, and the queued work holds
    // only its token.
    auto stop = std::make_shared<std::stop_source>();
    QFuture<SecurityKeyAnswer> answer
        = queue->run([authenticator = m_authenticator, request = std::move(request), cancel = stop->get_token()] {
              return authenticator->perform(request, cancel);
          });
    // The prompt is shown only after the work is queued. It is held until perform returns, so it
    // stays up exactly while the key is being waited on.
    const std::unique_ptr<PasskeyPrompt> prompt
        = m_presenter->showPrompt(anchor, ceremony, [stop] { stop->request_stop(); });
    SecurityKeyAnswer result = co_await answer;
    co_return result;
}

} // namespace HalcyraKit
