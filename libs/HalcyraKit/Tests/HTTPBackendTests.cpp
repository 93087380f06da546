/*
 * Tests HTTPBackend against a local HTTPTestServer: the method, path, headers and JSON body each
 * endpoint sends, how replies decode into Halcyra types, how statuses outside 2xx, failed
 * connections, stalls and redirects become errors, and how cancellation and the ephemeral
 * session's request guard behave. FakeService keeps one reply under a mutex, and the server's
 * handler returns it for every request, so each check sets a reply, calls the backend and inspects
 * the last recorded request. settled blocks on the returned future, and callOutcome turns whatever
 * it throws into one comparable string.
 */
#include "HalcyraError.h"
#include "HTTPBackend.h"

#include "Cancellation.h"
#include "HTTPTestServer.h"
#include "JsonCoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

using namespace HalcyraKit;
using namespace std::chrono_literals;
using HTTPKit::HTTPTestServer;
using HTTPKit::testHangCeiling;
using nlohmann::json;

namespace {

// The reply text spells this identifier the same way, so a decoded account compares equal to this
// constant.
const QUuid adaID = QUuid::fromString(QStringLiteral("0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03"));
// Every reply built with accountReply must decode to exactly this account.
const HalcyraAccount ada { adaID, QStringLiteral("ada@example.com"), QStringLiteral("Ada"), false };
const HalcyraSignedIn signedIn { QStringLiteral("new-token"), ada };
constexpr const char* accountReply
    = R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "name": "Ada"})";

// Splices the account object between the given text and the closing text, so replies can nest it
// under any key.
QByteArray withAccount(const char* before, const char* after = "}")
{
    return QByteArray(before) + accountReply + after;
}

// The account service as the tests need it: it answers every request with the reply set last
// and records what it received.
class FakeService {
public:
    // The handler runs on the server's side while tests change the reply, so both reads and writes
    // take the lock.
    FakeService()
        : m_server([this](const HTTPTestServer::Request&) {
            std::lock_guard hold(m_lock);
            return m_reply;
        })
    {
    }

    // Sends the body as JSON with the given status, held back by the delay before answering.
    void reply(int status, QByteArray body, std::chrono::milliseconds delay = 0ms)
    {
        std::lock_guard hold(m_lock);
        m_reply = { status, { { "Content-Type", "application/json" } }, std::move(body), delay };
    }
    // A full Reply is needed for custom headers such as a redirect's Location, or for a connection
    // the server drops.
    void reply(HTTPTestServer::Reply reply)
    {
        std::lock_guard hold(m_lock);
        m_reply = std::move(reply);
    }

    HTTPTestServer& server() { return m_server; }
    // Only meaningful once the server has received at least one request.
    HTTPTestServer::Request last() const { return m_server.requests().back(); }
    // The service is local: only a hang reaches the limits tests get unless they set their own.
    static constexpr HTTPBackend::Limits testLimits { std::chrono::duration_cast<std::chrono::seconds>(testHangCeiling),
        std::chrono::duration_cast<std::chrono::seconds>(testHangCeiling) };

    // A fresh backend and session is built on each call, with basePath appended to the server's
    // address.
    HTTPBackend backend(const QString& basePath = QString(), HTTPBackend::Limits limits = testLimits) const
    {
        const QUrl base(m_server.url(basePath));
        return HTTPBackend(base, HTTPBackend::ephemeralSession(base, limits));
    }

private:
    // Members are constructed in declaration order, so the lock and the reply exist before the
    // server whose handler reads them, and the server is destroyed first.
    std::mutex m_lock;
    HTTPTestServer::Reply m_reply;
    HTTPTestServer m_server;
};

template <typename T> T settled(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Joins code and message so one comparison checks both.
QString outcomeText(const HalcyraError& error)
{
    return error.code() + QStringLiteral(": ") + error.message();
}

// How a call ended, as one comparable text.
QString callOutcome(const std::function<void()>& call)
{
    // std::exception comes last so the more specific types above are matched first.
    try {
        call();
        return QStringLiteral("ok");
    } catch (const HalcyraError& error) {
        return outcomeText(error);
    } catch (const Platform::DecodingError&) {
        return QStringLiteral("decoding failure");
    } catch (const Platform::CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

TEST(HTTPBackendTests, EveryEndpointSendsItsRequestAndReadsItsReply)
{
    FakeService service;
    const HTTPBackend backend = service.backend();
    const std::stop_token none;
    const AppleCredential apple { QStringLiteral("id-token"), std::nullopt, QStringLiteral("Ada L") };
    // Bytes whose standard base64 holds "+", "/" and "=".
    const QByteArray awkward("\xfb\xff", 2);
    // The expected body shows the client data "{}" as e30 and the one-byte signature "a" as YQ.
    const PasskeyAssertion assertion { awkward, QByteArray("{}"), QByteArray("\xfb\xff\xbf", 3), QByteArray("a") };
    const PasskeyChallenge challenge { QStringLiteral("ch-1"), awkward, QByteArray("a"), QStringLiteral("ada") };
    // Decodes to the challenge below: -_8 gives the two awkward bytes and YQ the user id "a".
    const QByteArray options
        = R"({"challengeID": "ch-1", "publicKey": {"challenge": "-_8", "user": {"id": "YQ", "name": "ada"}}})";
    const QByteArray signedInReply = withAccount(R"({"token": "new-token", "account": )");

    // bearer means the request must carry "Bearer tok"; a null body means no content type and an
    // empty body.
    const struct {
        const char* name;
        QByteArray method;
        QByteArray target;
        bool bearer;
        std::optional<json> body;
        QByteArray reply;
        std::function<void()> call; // calls the endpoint and checks its result
    } endpoints[] = {
        { "startEmailSignIn", "POST", "/api/v1/sign-in/email", false, json { { "email", "ada@example.com" } },
            R"({"challenge": "c-1", "other": 1})",
            [&] { EXPECT_EQ(settled(backend.startEmailSignIn("ada@example.com", none)), "c-1"); } },
        { "finishEmailSignIn", "POST", "/api/v1/sign-in/email/verify", false,
            json { { "challenge", "c-1" }, { "code", " 123 " }, { "device", "Mac" } }, signedInReply,
            [&] { EXPECT_EQ(settled(backend.finishEmailSignIn("c-1", " 123 ", "Mac", none)), signedIn); } },
        { "signInWithApple", "POST", "/api/v1/sign-in/apple", false,
            json { { "identityToken", "id-token" }, { "nonce", "n-1" }, { "name", "Ada L" }, { "device", "Mac" } },
            signedInReply, [&] { EXPECT_EQ(settled(backend.signInWithApple(apple, "n-1", "Mac", none)), signedIn); } },
        { "passkeySignInChallenge", "POST", "/api/v1/sign-in/passkey/options", false, json::object(), options,
            [&] { EXPECT_EQ(settled(backend.passkeySignInChallenge(none)), challenge); } },
        { "signInWithPasskey", "POST", "/api/v1/sign-in/passkey", false,
            json { { "challengeID", "ch-1" }, { "credentialId", "-_8" }, { "clientDataJson", "e30" },
                { "authenticatorData", "-_-_" }, { "signature", "YQ" }, { "device", "Mac" } },
            signedInReply,
            [&] { EXPECT_EQ(settled(backend.signInWithPasskey("ch-1", assertion, "Mac", none)), signedIn); } },
        { "exchangeCode", "POST", "/api/v1/sign-in/code", false,
            json { { "code", "auth" }, { "codeVerifier", "verifier" }, { "clientId", "com.vexlo.corvia" },
                { "device", "Mac" } },
            signedInReply,
            [&] {
                // The client identifier is sent as clientId, as the expected body shows.
                EXPECT_EQ(settled(backend.exchangeCode("auth", "verifier", "com.vexlo.corvia", "Mac", none)), signedIn);
            } },
        { "passkeyRegistrationChallenge", "POST", "/api/v1/passkeys/options", true, json::object(), options,
            [&] { EXPECT_EQ(settled(backend.passkeyRegistrationChallenge("tok", none)), challenge); } },
        { "addPasskey", "POST", "/api/v1/passkeys", true,
            json { { "challengeID", "ch-1" }, { "clientDataJson", "-_8" }, { "attestationObject", "-_-_" } },
            "not json",
            [&] { settled(backend.addPasskey("tok", "ch-1", awkward, QByteArray("\xfb\xff\xbf", 3), none)); } },
        { "snapshot", "GET", "/api/v1/me?app=corvia&distribution=developer_id", true, std::nullopt,
            withAccount(R"({"account": )"),
            [&] {
                // The distribution is written as developer_id in the query, after the app.
                EXPECT_EQ(settled(backend.snapshot("tok", "corvia", HalcyraDistribution::developerID, none)),
                    HalcyraSnapshot { ada });
            } },
        { "signOut", "POST", "/api/v1/sign-out", true, std::nullopt, "",
            [&] { settled(backend.signOut("tok", none)); } },
        { "deleteAccount", "DELETE", "/api/v1/account", true, std::nullopt, "<html>gone</html>",
            [&] { settled(backend.deleteAccount("tok", none)); } },
        { "signInMethods", "GET", "/api/v1/sign-in/methods?client=com.vexlo.corvia", false, std::nullopt,
            R"({"apple": true, "passkey": false, "email": true, "web_apple": false})",
            [&] {
                // The reply's apple, passkey, email and web_apple fields fill the four fields in
                // that order.
                EXPECT_EQ(settled(backend.signInMethods("com.vexlo.corvia", none)),
                    (HalcyraSignInMethods { true, false, true, false }));
            } },
        { "issueSyncedCredential", "POST", "/api/v1/synced-credential", true, std::nullopt,
            R"({"id": "sc-1", "credential": "secret"})",
            [&] {
                EXPECT_EQ(settled(backend.issueSyncedCredential("tok", none)),
                    (HalcyraIssuedCredential { "sc-1", "secret" }));
            } },
        { "signInWithSyncedCredential", "POST", "/api/v1/sign-in/synced", false,
            json { { "credential", "secret" }, { "clientId", "com.vexlo.corvia" }, { "device", "Mac" } }, signedInReply,
            [&] {
                EXPECT_EQ(
                    settled(backend.signInWithSyncedCredential("secret", "com.vexlo.corvia", "Mac", none)), signedIn);
            } },
        { "previewHandoff", "POST", "/api/v1/handoff/preview", false,
            json { { "code", "h-1" }, { "clientId", "com.vexlo.corvia" } },
            withAccount(R"({"expires_at": 5, "account": )"),
            [&] { EXPECT_EQ(settled(backend.previewHandoff("h-1", "com.vexlo.corvia", none)), ada); } },
        { "signInWithHandoff", "POST", "/api/v1/sign-in/handoff", false,
            json { { "code", "h-1" }, { "clientId", "com.vexlo.corvia" }, { "device", "Mac" } }, signedInReply,
            [&] { EXPECT_EQ(settled(backend.signInWithHandoff("h-1", "com.vexlo.corvia", "Mac", none)), signedIn); } },
        { "apps", "GET", "/api/v1/apps", true, std::nullopt,
            R"({"apps": [{"id": "zeta", "name": "Zeta", "site_url": "https://zeta.example"}, {"id": "alpha", "name": "Alpha"}]})",
            [&] {
                // The apps keep the reply's order rather than being sorted.
                const QList<HalcyraAppInfo> apps = settled(backend.apps("tok", none));
                ASSERT_EQ(apps.size(), 2);
                EXPECT_EQ(apps[0].id, "zeta");
                EXPECT_EQ(apps[0].siteUrl, QUrl("https://zeta.example"));
                // An app without site_url still decodes.
                EXPECT_EQ(apps[1].id, "alpha");
            } },
        { "signOutEverywhere", "POST", "/api/v1/sign-out-everywhere", true, std::nullopt, "{}",
            [&] { settled(backend.signOutEverywhere("tok", none)); } },
    };

    // The reply is set before each call, so the last request is always this endpoint's.
    for (const auto& endpoint : endpoints) {
        SCOPED_TRACE(endpoint.name);
        service.reply(200, endpoint.reply);
        // Extra reply fields are ignored, and calls that read nothing accept an empty, non-JSON or
        // HTML body.
        EXPECT_EQ(callOutcome(endpoint.call), "ok");
        const HTTPTestServer::Request received = service.last();
        EXPECT_EQ(received.method, endpoint.method);
        EXPECT_EQ(received.path, endpoint.target);
        EXPECT_EQ(received.header("accept"), "application/json");
        // Without a bearer the header is absent, not present and empty.
        EXPECT_EQ(received.headers.value("authorization"),
            endpoint.bearer ? QList<QByteArray> { "Bearer tok" } : QList<QByteArray> {});
        if (endpoint.body) {
            EXPECT_EQ(received.header("content-type"), "application/json");
            // Compact, camelCase keys as given, absent optionals left out rather than null.
            EXPECT_EQ(received.body.toStdString(), endpoint.body->dump());
        } else {
            // Requests without a body send no content-type header at all.
            EXPECT_FALSE(received.headers.contains("content-type"));
            EXPECT_TRUE(received.body.isEmpty());
        }
    }
}

TEST(HTTPBackendTests, TheBasePathIsKeptAndTheQueryWrittenAsGiven)
{
    FakeService service;
    // One reply serves every case, since only the request path is checked.
    service.reply(200, withAccount(R"({"account": )"));
    const struct {
        QString basePath;
        QString app;
        std::optional<HalcyraDistribution> distribution;
        QByteArray target;
    } cases[] = {
        { "", "corvia", std::nullopt, "/api/v1/me?app=corvia" },
        { "/", "corvia", HalcyraDistribution::appStore, "/api/v1/me?app=corvia&distribution=app_store" },
        { "/root", "corvia", std::nullopt, "/root/api/v1/me?app=corvia" },
        { "/root//", "corvia", std::nullopt, "/root/api/v1/me?app=corvia" },
        // Only what a query cannot hold is encoded, and what would split the item.
        { "/a/b/", QString::fromUtf8("a b&c=d/\u00e9?+"), std::nullopt, "/a/b/api/v1/me?app=a%20b%26c=d/%C3%A9?+" },
    };
    // Extra slashes at the end of the base path collapse, so "/root//" yields the same path as
    // "/root".
    for (const auto& c : cases) {
        // An empty stop token, as elsewhere, means the call cannot be cancelled.
        settled(service.backend(c.basePath).snapshot("tok", c.app, c.distribution, {}));
        EXPECT_EQ(service.last().path, c.target) << c.basePath.toStdString();
    }
    // Without query items there is no "?" at all.
    service.reply(200, "{}");
    // A trailing slash on the base path adds no doubled slash before the endpoint.
    settled(service.backend("/root/").signOut("tok", {}));
    EXPECT_EQ(service.last().path, "/root/api/v1/sign-out");
}

TEST(HTTPBackendTests, PasskeyOptionsBecomeChallenges)
{
    FakeService service;
    const HTTPBackend backend = service.backend();
    const QString id = QStringLiteral("ch-1");
    const struct {
        const char* reply;
        std::optional<PasskeyChallenge> expected; // none: the decoding failure
    } cases[] = {
        { R"({"challengeID": "ch-1", "publicKey": {"challenge": "YQ"}})",
            PasskeyChallenge { id, "a", std::nullopt, std::nullopt } },
        { R"({"challengeID": "ch-1", "public_key": {"challenge": "YQ", "user": null}})",
            PasskeyChallenge { id, "a", std::nullopt, std::nullopt } },
        // Text that does not decode is absorbed: an empty challenge, no user id.
        { R"({"challengeID": "ch-1", "publicKey": {"challenge": "Y", "user": {"id": "not base64!", "name": "ada"}}})",
            PasskeyChallenge { id, "", std::nullopt, QStringLiteral("ada") } },
        { R"({"challengeID": "ch-1", "publicKey": {"challenge": "", "user": {"id": "", "name": ""}}})",
            PasskeyChallenge { id, "", QByteArray(""), QString("") } },
        // challenge_id converts to challengeId, which is not the member's name.
        { R"({"challenge_id": "ch-1", "publicKey": {"challenge": "YQ"}})", std::nullopt },
        { R"({"challengeID": "ch-1", "publicKey": {"challenge": "YQ", "user": {"id": "YQ"}}})", std::nullopt },
        { R"({"challengeID": "ch-1"})", std::nullopt },
    };
    // public_key is accepted as well as publicKey, and a null user as no user; a missing challenge
    // identifier, a user without a name or no publicKey fails decoding.
    for (const auto& c : cases) {
        service.reply(200, c.reply);
        if (c.expected)
            EXPECT_EQ(settled(backend.passkeySignInChallenge({})), *c.expected) << c.reply;
        else
            EXPECT_EQ(callOutcome([&] { settled(backend.passkeySignInChallenge({})); }), "decoding failure") << c.reply;
    }
}

// Expected results: a 2xx reply of any body fails only a call that decodes it; a service error
// needs both error and message as strings, and otherwise 401 becomes unauthorized and any other
// status offline.
TEST(HTTPBackendTests, RepliesOutside2xxBecomeTheServicesErrorOrUnauthorizedOrOffline)
{
    FakeService service;
    const HTTPBackend backend = service.backend();
    const QString unauthorized = outcomeText(HalcyraError::unauthorized());
    const QString offline = outcomeText(HalcyraError::offline());
    const QByteArray html = "<html><body>Not here</body></html>";
    const struct {
        int status;
        QByteArray body;
        QString typed; // a call that reads its reply
        QString empty; // a call that reads nothing
    } cases[] = {
        { 200, "", "decoding failure", "ok" }, { 200, html, "decoding failure", "ok" },
        { 200, R"({"apple": true})", "decoding failure", "ok" }, { 204, "", "decoding failure", "ok" },
        { 401, R"({"error": "session_revoked", "message": "You were signed out."})",
            "session_revoked: You were signed out.", "session_revoked: You were signed out." },
        { 401, html, unauthorized, unauthorized }, { 401, "", unauthorized, unauthorized },
        { 401, R"({"error": "session_revoked"})", unauthorized, unauthorized },
        { 401, R"({"error": 7, "message": "m"})", unauthorized, unauthorized },
        { 401, R"({"Error": "x", "Message": "m"})", unauthorized, unauthorized }, { 404, html, offline, offline },
        { 409, html, offline, offline }, { 500, html, offline, offline },
        { 409, R"({"error": "email_taken", "message": "Use another address."})", "email_taken: Use another address.",
            "email_taken: Use another address." },
        { 302, "", offline, offline }, // a redirect without a target is an answer like any other
    };
    // Each status is tried against a call that decodes its reply and one that reads nothing.
    for (const auto& c : cases) {
        service.reply(c.status, c.body);
        EXPECT_EQ(callOutcome([&] { settled(backend.signInMethods("client", {})); }), c.typed)
            << c.status << " " << c.body.data();
        EXPECT_EQ(callOutcome([&] { settled(backend.signOut("tok", {})); }), c.empty)
            << c.status << " " << c.body.data();
    }
}

TEST(HTTPBackendTests, FailedExchangesAreOffline)
{
    const QString offline = outcomeText(HalcyraError::offline());
    // Nothing listens on this port, so the connection is refused.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(HTTPTestServer::unusedPort()));
    // Built with the session's default limits, since a refusal ends at once.
    const HTTPBackend nobody(refused, HTTPBackend::ephemeralSession(refused));
    EXPECT_EQ(callOutcome([&] { settled(nobody.apps("tok", {})); }), offline);

    FakeService service;
    // The last field makes the server drop the connection after 100 ms instead of answering.
    service.reply({ 200, {}, {}, 100ms, true });
    EXPECT_EQ(callOutcome([&] { settled(service.backend().apps("tok", {})); }), offline) << "a dropped connection";

    // A server that accepts the request and then says nothing is given up on: it would answer
    // after a minute, well within the whole call's limit, so only the stall limit ends the call.
    service.reply(200, "{}", 60s);
    // A one-second stall limit, while the whole-call limit stays at the hang ceiling.
    const HTTPBackend::Limits stalling { 1s, FakeService::testLimits.total };
    EXPECT_EQ(callOutcome([&] { settled(service.backend({}, stalling).signOut("tok", {})); }), offline);

    // A redirect off https is refused before any connection is made; so is a redirect from a
    // loopback service to any other plain http address.
    for (const char* target : { "http://example.invalid/api/v1/apps", "http://10.0.0.1/" }) {
        // The guard refuses the hop before a connection is made to the target.
        service.reply({ 307, { { "Location", target } }, {} });
        EXPECT_EQ(callOutcome([&] { settled(service.backend().apps("tok", {})); }), offline) << target;
    }
}

TEST(HTTPBackendTests, TheBearerTokenStaysWithItsOrigin)
{
    // A second server on another port counts as a different origin.
    HTTPTestServer elsewhere([](const auto&) { return HTTPTestServer::Reply { 200, {}, R"({"apps": []})" }; });
    FakeService service;
    service.reply({ 307, { { "Location", elsewhere.url("/moved").toUtf8() } }, {} });
    // The redirect is followed and the second server's empty list is returned.
    EXPECT_EQ(settled(service.backend().apps("tok", {})), QList<HalcyraAppInfo> {});
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    // The token is left off the request to the other origin.
    EXPECT_FALSE(elsewhere.requests()[0].headers.contains("authorization"));
    // The first request to the original service did carry it.
    EXPECT_EQ(service.last().header("authorization"), "Bearer tok");
}

TEST(HTTPBackendTests, CancellingEndsTheCallPromptlyAndIsNeverOffline)
{
    // The answer would come only after the call's own limit: a call that ends as cancelled was
    // ended by the stop.
    FakeService service;
    // The delay is longer than the call's whole limit, so only the stop can end it early.
    service.reply(200, "{}", testHangCeiling + 10s);
    const HTTPBackend backend = service.backend();

    std::stop_source stop;
    QFuture<void> call = backend.signOut("tok", stop.get_token());
    // Gives the request time to reach the server before the stop.
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
    EXPECT_EQ(callOutcome([&] { settled(call); }), "cancelled");

    // A connection that fails after the stop is a cancellation too, and a call started
    // after it sends nothing.
    std::stop_source dropped;
    service.reply({ 200, {}, {}, 300ms, true });
    QFuture<QList<HalcyraAppInfo>> failing = backend.apps("tok", dropped.get_token());
    std::this_thread::sleep_for(100ms);
    dropped.request_stop();
    EXPECT_EQ(callOutcome([&] { settled(failing); }), "cancelled");
    // Counts connections so far, to show that a call with an already-stopped token opens none.
    const int connections = service.server().connectionCount();
    EXPECT_EQ(callOutcome([&] { settled(backend.apps("tok", dropped.get_token())); }), "cancelled");
    EXPECT_EQ(service.server().connectionCount(), connections);
}

TEST(HTTPBackendTests, TheEphemeralSessionReachesOnlyHttpsOrItsOwnLoopbackService)
{
    const struct {
        const char* base;
        const char* hop;
        bool allowed;
    } cases[] = {
        { "https://account.halcyra.app", "https://account.halcyra.app/api/v1/me", true },
        { "https://account.halcyra.app", "https://elsewhere.example/", true },
        { "https://account.halcyra.app", "http://account.halcyra.app/api/v1/me", false },
        { "https://account.halcyra.app", "http://127.0.0.1:8080/", false },
        { "https://account.halcyra.app", "ftp://account.halcyra.app/", false },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/api/v1/me", true },
        { "http://127.0.0.1:8080", "http://localhost:9/", true },
        { "http://127.0.0.1:8080", "http://[::1]:9/", true },
        { "http://127.0.0.1:8080", "http://10.0.0.1/", false },
        { "http://127.0.0.1:8080", "https://account.halcyra.app/", true },
        { "http://account.halcyra.app", "http://account.halcyra.app/", false },
    };
    for (const auto& c : cases) {
        const HTTPKit::HTTPClient session = HTTPBackend::ephemeralSession(QUrl(c.base));
        // The guard returns something that tests true when it refuses a hop, so allowed is its
        // negation.
        const bool allowed = !session.options().requestGuard(QUrl(c.hop, QUrl::StrictMode));
        EXPECT_EQ(allowed, c.allowed) << c.base << " -> " << c.hop;
    }
    // Proxies are used for an https service but not for a loopback one.
    EXPECT_TRUE(HTTPBackend::ephemeralSession(QUrl("https://account.halcyra.app")).options().useProxies);
    EXPECT_FALSE(HTTPBackend::ephemeralSession(QUrl("http://127.0.0.1:8080")).options().useProxies);
    // Without given limits the session allows 30 seconds for a whole call and 20 seconds of
    // silence.
    EXPECT_EQ(HTTPBackend::ephemeralSession(QUrl("https://account.halcyra.app")).options().timeout, 30s);
    EXPECT_EQ(HTTPBackend::ephemeralSession(QUrl("https://account.halcyra.app")).options().stallTimeout, 20s);
}
