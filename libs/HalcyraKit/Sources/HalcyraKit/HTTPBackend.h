#pragma once

#include "HalcyraBackend.h"

#include "HTTPClient.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <utility>

namespace HalcyraKit {

// The account service over HTTPS and JSON. Every operation is one request under `baseURL`,
// sent through `session` on a thread of the global pool; nothing is kept between calls, so a
// backend may be copied and used from any thread.
//
// A reply in 200-299 is the result: the endpoints without one never read its body, the others
// decode it with the service decoder, and a body that does not decode fails with
// Platform::DecodingError. Any other status fails with the service's own HalcyraError when the
// body is exactly {"error": text, "message": text}, else with HalcyraError::unauthorized() for
// 401 and HalcyraError::offline() for the rest. A failed exchange (no connection, time-out, a
// refused redirect, an answer too large) is offline, or Platform::CancellationError when
// `cancel` was stopped; an answer that had fully arrived is returned even then.
class HTTPBackend final : public HalcyraBackend {
public:
    // How long a request may go without receiving anything, and how long it may take in all.
    struct Limits {
        std::chrono::seconds stall { 20 };
        std::chrono::seconds total { 30 };
    };

    // The client every production backend uses. Like the platform's ephemeral session it keeps
    // nothing on disk (no cookies, cache or credentials) and shares its open connections
    // between calls. Each hop, the first request and every redirect, must be https (with the
    // certificate verified) or plain http to a loopback address that
    // HalcyraConfiguration::localServiceURL accepts; anything else is refused before a
    // connection is opened. A loopback service is reached directly, never through a proxy,
    // which would see the bearer token in the clear.
    static HTTPKit::HTTPClient ephemeralSession(const QUrl& baseURL, Limits limits);
    static HTTPKit::HTTPClient ephemeralSession(const QUrl& baseURL) { return ephemeralSession(baseURL, Limits {}); }

    HTTPBackend(QUrl baseURL, HTTPKit::HTTPClient session);

    const QUrl& baseURL() const { return m_baseURL; }
    const HTTPKit::HTTPClient& session() const { return m_session; }

    QFuture<QString> startEmailSignIn(const QString& email, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> finishEmailSignIn(
        const QString& challenge, const QString& code, const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithApple(const AppleCredential& credential, const QString& nonce,
        const QString& device, std::stop_token cancel) const override;
    QFuture<PasskeyChallenge> passkeySignInChallenge(std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithPasskey(const QString& challengeID, const PasskeyAssertion& assertion,
        const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> exchangeCode(const QString& code, const QString& verifier, const QString& clientID,
        const QString& device, std::stop_token cancel) const override;
    QFuture<PasskeyChallenge> passkeyRegistrationChallenge(const QString& token, std::stop_token cancel) const override;
    QFuture<void> addPasskey(const QString& token, const QString& challengeID, const QByteArray& clientDataJSON,
        const QByteArray& attestationObject, std::stop_token cancel) const override;
    QFuture<HalcyraSnapshot> snapshot(const QString& token, const QString& app,
        std::optional<HalcyraDistribution> distribution, std::stop_token cancel) const override;
    QFuture<void> signOut(const QString& token, std::stop_token cancel) const override;
    QFuture<void> deleteAccount(const QString& token, std::stop_token cancel) const override;
    QFuture<HalcyraSignInMethods> signInMethods(const QString& clientID, std::stop_token cancel) const override;
    QFuture<HalcyraIssuedCredential> issueSyncedCredential(const QString& token, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithSyncedCredential(const QString& credential, const QString& clientID,
        const QString& device, std::stop_token cancel) const override;
    QFuture<HalcyraAccount> previewHandoff(
        const QString& code, const QString& clientID, std::stop_token cancel) const override;
    QFuture<HalcyraSignedIn> signInWithHandoff(
        const QString& code, const QString& clientID, const QString& device, std::stop_token cancel) const override;
    QFuture<QList<HalcyraAppInfo>> apps(const QString& token, std::stop_token cancel) const override;
    QFuture<void> signOutEverywhere(const QString& token, std::stop_token cancel) const override;

    // Query items, name and value, in the order they are sent.
    using QueryItems = QList<std::pair<QString, QString>>;

private:
    // The reply type of the calls whose reply carries nothing the client reads.
    struct Empty { };

    // One call, blocking the calling thread: the URL is `path` appended to the base URL's path
    // with exactly one "/" between them, then `query` when it is not empty; the headers are
    // Accept, Authorization ("Bearer " and the token) only with a token, and Content-Type only
    // with a body, which goes out as compact JSON.
    template <typename Response>
    Response request(const char* method, const QString& path, const std::optional<QString>& token,
        const std::optional<nlohmann::json>& body, const QueryItems& query, const std::stop_token& cancel) const;

    QUrl m_baseURL;
    HTTPKit::HTTPClient m_session;
};

} // namespace HalcyraKit
