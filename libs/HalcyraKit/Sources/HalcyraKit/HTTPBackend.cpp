/*
 * Each public call builds its body or query on the calling thread, then runs `request` on the
 * global pool through onGlobalPool, copying the backend into the job. `request` builds the URL and
 * headers, sends the call through the shared client, and turns the status and body into a decoded
 * reply or a thrown error. The future then carries that reply or error. The small reply structs
 * decode the endpoints whose result sits under a key of the reply object, and each call returns
 * just that field.
 */
#include "HTTPBackend.h"

#include "GlobalPoolWork.h"

#include "Base64URL.h"
#include "HalcyraConfiguration.h"
#include "HalcyraDecoder.h"
#include "HalcyraError.h"

#include "Cancellation.h"
#include "JsonCoding.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace HalcyraKit {

namespace {

using nlohmann::json;
using Platform::DecodingError;

// A query item's name or value as the platform's URL components write it: only what a query
// cannot hold is percent-encoded, plus the "&" (and in a name the "=") that would split the
// item. "+" stays as it is, as the platform leaves it.
QString queryText(const QString& text, bool isName)
{
    // Example: the name "a=b" becomes "a%3Db" while the value "a=b" stays as it is; "x&y" becomes
    // "x%26y" in either position, and a space becomes "%20".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, isName ? "!$'()*+,;:@/?" : "!$'()*+,;:@/?="));
}

QString requestURL(const QUrl& base, const QString& path, const HTTPBackend::QueryItems& query)
{
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl url = base;
    // basePath is already percent-encoded, and TolerantMode keeps its escapes rather than encoding
    // them a second time.
    url.setPath(basePath + u'/' + path, QUrl::TolerantMode);
    if (query.isEmpty())
        return url.toString(QUrl::FullyEncoded);
    QStringList items;
    for (const auto& [name, value] : query)
        items.append(queryText(name, true) + u'=' + queryText(value, false));
    // The query is appended by hand so that its encoding is exactly what queryText produced.
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment) + u'?' + items.join(u'&');
}

// True only for URLs that localServiceURL accepts and whose accepted form is http; an https
// loopback URL gives false and is allowed by the guard's https rule instead.
bool isPlainLoopbackURL(const QUrl& url)
{
    const auto accepted = HalcyraConfiguration::localServiceURL(url.toString(QUrl::FullyEncoded));
    return accepted && accepted->scheme().compare(u"http", Qt::CaseInsensitive) == 0;
}

// [[noreturn]] lets decodeReply's catch branch end without a return statement.
[[noreturn]] void throwUndecodable(const std::string& why)
{
    throw DecodingError("Unable to decode the account service\u2019s reply: " + why);
}

// A successful reply's body as `T`, through the service decoder.
template <typename T> T decodeReply(const std::optional<QByteArray>& body)
{
    // An absent body is the client's sign that it could not undo the reply's content encoding.
    if (!body)
        throwUndecodable("its content encoding is not supported");
    // Parsed without exceptions: invalid JSON yields a discarded value rather than a throw.
    const json value = json::parse(body->cbegin(), body->cend(), nullptr, false);
    if (value.is_discarded())
        throwUndecodable("it is not JSON");
    try {
        // Only nlohmann's own exceptions, such as a missing key or a wrong type, are turned into
        // DecodingError; any other exception thrown while decoding passes through unchanged.
        return HalcyraDecoder::service().decode<T>(value);
    } catch (const json::exception& error) {
        throwUndecodable(error.what());
    }
}

// The service's own error, when the body is an object with text under both "error" and
// "message"; the keys are matched exactly, without the snake_case conversion of replies.
std::optional<HalcyraError> serviceError(const std::optional<QByteArray>& body)
{
    // Any mismatch gives none, and the caller falls back to the status. Example:
    // {"error":"x","message":5} gives none.
    if (!body)
        return std::nullopt;
    const json value = json::parse(body->cbegin(), body->cend(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto code = value.find("error");
    const auto message = value.find("message");
    if (code == value.end() || !code->is_string() || message == value.end() || !message->is_string())
        return std::nullopt;
    return HalcyraError(
        QString::fromStdString(code->get<std::string>()), QString::fromStdString(message->get<std::string>()));
}

// Replies that belong to single endpoints.
struct ChallengeReply {
    QString challenge;

    static ChallengeReply decode(const json& object, const HalcyraDecoder&)
    {
        return { Platform::decodeRequired<QString>(object, "challenge") };
    }
};

// A passkey options reply, read into the challenge it describes. The challenge and the user's
// id are base64url; either one that does not decode is absorbed (empty challenge, no user id)
// rather than failing the call.
struct OptionsReply {
    PasskeyChallenge challenge;

    // "user" may be absent. When it is present, both its "id" and its "name" are read, and an id
    // that is not valid base64url leaves userID empty.
    static OptionsReply decode(const json& object, const HalcyraDecoder&)
    {
        PasskeyChallenge result;
        result.challengeID = Platform::decodeRequired<QString>(object, "challengeID");
        const json& publicKey = Platform::requireKey(object, "publicKey");
        result.challenge
            = base64URLDecoded(Platform::decodeRequired<QString>(publicKey, "challenge")).value_or(QByteArray());
        if (const auto user = Platform::decodeOptional<json>(publicKey, "user")) {
            result.userID = base64URLDecoded(Platform::decodeRequired<QString>(*user, "id"));
            result.userName = Platform::decodeRequired<QString>(*user, "name");
        }
        return { result };
    }
};

// The account sits under "account" in the reply rather than at its top level.
struct PreviewReply {
    HalcyraAccount account;

    static PreviewReply decode(const json& object, const HalcyraDecoder& decoder)
    {
        return { HalcyraAccount::decode(Platform::requireKey(object, "account"), decoder) };
    }
};

// A single element that fails to decode fails the whole reply.
struct AppsReply {
    QList<HalcyraAppInfo> apps;

    static AppsReply decode(const json& object, const HalcyraDecoder& decoder)
    {
        const json& list = Platform::requireKey(object, "apps");
        if (!list.is_array())
            throw DecodingError("Unable to decode apps: expected a list, found " + Platform::describeJsonType(list));
        AppsReply reply;
        for (const json& app : list)
            reply.apps.append(HalcyraAppInfo::decode(app, decoder));
        return reply;
    }
};

// Optional credential fields are left out of the body when absent, rather than sent as null.
json appleBody(const AppleCredential& credential, const QString& nonce, const QString& device)
{
    json body = { { "identityToken", credential.identityToken }, { "nonce", nonce }, { "device", device } };
    if (credential.authorizationCode)
        body["authorizationCode"] = *credential.authorizationCode;
    if (credential.name)
        body["name"] = *credential.name;
    return body;
}

// Binary fields go out as base64url text, and the key names are sent exactly as written, mixed
// casing included.
json assertionBody(const QString& challengeID, const PasskeyAssertion& assertion, const QString& device)
{
    return {
        { "challengeID", challengeID },
        { "credentialId", base64URLEncoded(assertion.credentialID) },
        { "clientDataJson", base64URLEncoded(assertion.clientDataJSON) },
        { "authenticatorData", base64URLEncoded(assertion.authenticatorData) },
        { "signature", base64URLEncoded(assertion.signature) },
        { "device", device },
    };
}

// Shared "absent" arguments, so a call without a token or a body can pass them by reference.
const std::optional<QString> noToken;
const std::optional<json> noBody;

} // namespace

HTTPKit::HTTPClient HTTPBackend::ephemeralSession(const QUrl& baseURL, Limits limits)
{
    // Plain http is for a service on this machine only, and only when the base URL itself is
    // one: a production service can never redirect to a loopback port.
    const bool plainLoopback = isPlainLoopbackURL(baseURL);
    HTTPKit::HTTPClientOptions options;
    options.timeout = limits.total;
    options.stallTimeout = limits.stall;
    options.useProxies = !plainLoopback;
    options.requestGuard = [plainLoopback](const QUrl& url) -> std::optional<HTTPKit::TransportError> {
        // Any https hop with a host passes, whatever the base URL is.
        if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !url.host().isEmpty())
            return std::nullopt;
        if (plainLoopback && isPlainLoopbackURL(url))
            return std::nullopt;
        return HTTPKit::TransportError { QStringLiteral("HalcyraTransport"), 1,
            QStringLiteral("the account service may only be reached over https") };
    };
    return HTTPKit::HTTPClient(std::move(options));
}

HTTPBackend::HTTPBackend(QUrl baseURL, HTTPKit::HTTPClient session)
    : m_baseURL(std::move(baseURL))
    , m_session(std::move(session))
{
}

template <typename Response>
Response HTTPBackend::request(const char* method, const QString& path, const std::optional<QString>& token,
    const std::optional<json>& body, const QueryItems& query, const std::stop_token& cancel) const
{
    HTTPKit::HTTPRequest call;
    call.url = requestURL(m_baseURL, path, query);
    call.method = QString::fromLatin1(method);
    call.headers.insert(QStringLiteral("Accept"), { QStringLiteral("application/json") });
    if (token)
        call.headers.insert(QStringLiteral("Authorization"), { QStringLiteral("Bearer ") + *token });
    if (body) {
        // Throws, before anything is sent, for text that is not valid UTF-8.
        call.body = QByteArray::fromStdString(body->dump());
        call.headers.insert(QStringLiteral("Content-Type"), { QStringLiteral("application/json") });
    }

    // Blocks this pool thread until the exchange ends, fails or is cancelled.
    const HTTPKit::HTTPResult result = m_session.send(call, cancel);
    const auto* response = std::get_if<HTTPKit::HTTPResponse>(&result);
    // A stop requested on our side and a cancelled exchange both count as cancellation; every
    // other transport failure becomes offline.
    if (!response) {
        // Why the exchange failed is dropped: the user can act only on "offline".
        if (cancel.stop_requested()
            || std::get<HTTPKit::HTTPFailure>(result).reason == HTTPKit::HTTPFailure::Reason::cancelled)
            throw Platform::CancellationError();
        throw HalcyraError::offline();
    }
    // The Empty calls never look at the body, so an empty or non-JSON success reply is still
    // accepted.
    if (response->status >= 200 && response->status <= 299) {
        if constexpr (std::is_same_v<Response, Empty>)
            return {};
        else
            return decodeReply<Response>(response->body);
    }
    if (auto error = serviceError(response->body))
        throw *error;
    // Example: a 404 whose body is {"error":"not_found","message":"…"} throws that service error,
    // a 401 with a text body throws unauthorized, and a 500 with no body throws offline.
    throw response->status == 401 ? HalcyraError::unauthorized() : HalcyraError::offline();
}

// `self = *this` copies the backend (its URL and client) into the job, so the job does not depend
// on this object staying alive; only the challenge string of the reply is returned.
QFuture<QString> HTTPBackend::startEmailSignIn(const QString& email, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, email, cancel] {
        return self
            .request<ChallengeReply>("POST", "api/v1/sign-in/email", noToken, json { { "email", email } }, {}, cancel)
            .challenge;
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::finishEmailSignIn(
    const QString& challenge, const QString& code, const QString& device, std::stop_token cancel) const
{
    // The body is built on the calling thread, and the job receives it as a finished JSON value.
    const json body = { { "challenge", challenge }, { "code", code }, { "device", device } };
    return onGlobalPool([self = *this, body, cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/email/verify", noToken, body, {}, cancel);
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::signInWithApple(
    const AppleCredential& credential, const QString& nonce, const QString& device, std::stop_token cancel) const
{
    // appleBody runs when the lambda is created, on the calling thread, not in the job.
    return onGlobalPool([self = *this, body = appleBody(credential, nonce, device), cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/apple", noToken, body, {}, cancel);
    });
}

QFuture<PasskeyChallenge> HTTPBackend::passkeySignInChallenge(std::stop_token cancel) const
{
    return onGlobalPool([self = *this, cancel] {
        // json::object() rather than noBody, so "{}" is sent together with a Content-Type header.
        return self.request<OptionsReply>("POST", "api/v1/sign-in/passkey/options", noToken, json::object(), {}, cancel)
            .challenge;
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::signInWithPasskey(
    const QString& challengeID, const PasskeyAssertion& assertion, const QString& device, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, body = assertionBody(challengeID, assertion, device), cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/passkey", noToken, body, {}, cancel);
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::exchangeCode(const QString& code, const QString& verifier,
    const QString& clientID, const QString& device, std::stop_token cancel) const
{
    const json body
        = { { "code", code }, { "codeVerifier", verifier }, { "clientId", clientID }, { "device", device } };
    return onGlobalPool([self = *this, body, cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/code", noToken, body, {}, cancel);
    });
}

QFuture<PasskeyChallenge> HTTPBackend::passkeyRegistrationChallenge(const QString& token, std::stop_token cancel) const
{
    // The same options endpoint shape as sign-in, but sent with the bearer token under the
    // passkeys path.
    return onGlobalPool([self = *this, token, cancel] {
        return self.request<OptionsReply>("POST", "api/v1/passkeys/options", token, json::object(), {}, cancel)
            .challenge;
    });
}

QFuture<void> HTTPBackend::addPasskey(const QString& token, const QString& challengeID,
    const QByteArray& clientDataJSON, const QByteArray& attestationObject, std::stop_token cancel) const
{
    const json body = { { "challengeID", challengeID }, { "clientDataJson", base64URLEncoded(clientDataJSON) },
        { "attestationObject", base64URLEncoded(attestationObject) } };
    return onGlobalPool([self = *this, token, body, cancel] {
        self.request<Empty>("POST", "api/v1/passkeys", token, body, {}, cancel);
    });
}

QFuture<HalcyraSnapshot> HTTPBackend::snapshot(const QString& token, const QString& app,
    std::optional<HalcyraDistribution> distribution, std::stop_token cancel) const
{
    // The items are sent in the order added: app first, then distribution when one is given.
    QueryItems query { { QStringLiteral("app"), app } };
    if (distribution)
        query.append({ QStringLiteral("distribution"), toString(*distribution) });
    return onGlobalPool([self = *this, token, query, cancel] {
        return self.request<HalcyraSnapshot>("GET", "api/v1/me", token, noBody, query, cancel);
    });
}

QFuture<void> HTTPBackend::signOut(const QString& token, std::stop_token cancel) const
{
    // With noBody, neither a body nor a Content-Type header is sent.
    return onGlobalPool(
        [self = *this, token, cancel] { self.request<Empty>("POST", "api/v1/sign-out", token, noBody, {}, cancel); });
}

QFuture<void> HTTPBackend::deleteAccount(const QString& token, std::stop_token cancel) const
{
    return onGlobalPool(
        [self = *this, token, cancel] { self.request<Empty>("DELETE", "api/v1/account", token, noBody, {}, cancel); });
}

QFuture<HalcyraSignInMethods> HTTPBackend::signInMethods(const QString& clientID, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, clientID, cancel] {
        // The client id travels as the "client" query item, encoded by queryText.
        return self.request<HalcyraSignInMethods>(
            "GET", "api/v1/sign-in/methods", noToken, noBody, { { QStringLiteral("client"), clientID } }, cancel);
    });
}

QFuture<HalcyraIssuedCredential> HTTPBackend::issueSyncedCredential(const QString& token, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, token, cancel] {
        return self.request<HalcyraIssuedCredential>("POST", "api/v1/synced-credential", token, noBody, {}, cancel);
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::signInWithSyncedCredential(
    const QString& credential, const QString& clientID, const QString& device, std::stop_token cancel) const
{
    const json body = { { "credential", credential }, { "clientId", clientID }, { "device", device } };
    return onGlobalPool([self = *this, body, cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/synced", noToken, body, {}, cancel);
    });
}

QFuture<HalcyraAccount> HTTPBackend::previewHandoff(
    const QString& code, const QString& clientID, std::stop_token cancel) const
{
    const json body = { { "code", code }, { "clientId", clientID } };
    return onGlobalPool([self = *this, body, cancel] {
        // Only the account inside the preview reply is returned.
        return self.request<PreviewReply>("POST", "api/v1/handoff/preview", noToken, body, {}, cancel).account;
    });
}

QFuture<HalcyraSignedIn> HTTPBackend::signInWithHandoff(
    const QString& code, const QString& clientID, const QString& device, std::stop_token cancel) const
{
    const json body = { { "code", code }, { "clientId", clientID }, { "device", device } };
    return onGlobalPool([self = *this, body, cancel] {
        return self.request<HalcyraSignedIn>("POST", "api/v1/sign-in/handoff", noToken, body, {}, cancel);
    });
}

QFuture<QList<HalcyraAppInfo>> HTTPBackend::apps(const QString& token, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, token, cancel] {
        // Only the decoded list is returned; an empty array gives an empty list.
        return self.request<AppsReply>("GET", "api/v1/apps", token, noBody, {}, cancel).apps;
    });
}

QFuture<void> HTTPBackend::signOutEverywhere(const QString& token, std::stop_token cancel) const
{
    return onGlobalPool([self = *this, token, cancel] {
        self.request<Empty>("POST", "api/v1/sign-out-everywhere", token, noBody, {}, cancel);
    });
}

} // namespace HalcyraKit
