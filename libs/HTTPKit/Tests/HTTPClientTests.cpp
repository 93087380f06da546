#include "HTTPClient.h"
#include "HTTPTestServer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace HTTPKit;
using namespace std::chrono_literals;

namespace {

// Records every URL the client asks about and lets all of them pass, except those `refuse` names.
struct RecordingGuard {
    std::function<bool(const QUrl&)> refuse = [](const QUrl&) { return false; };
    std::mutex lock;
    QStringList seen;

    std::optional<TransportError> check(const QUrl& url)
    {
        std::lock_guard hold(lock);
        seen.append(url.toString(QUrl::FullyEncoded));
        if (refuse(url))
            return TransportError {"TestGuard", 7, "refused " + url.toString()};
        return std::nullopt;
    }
};

HTTPClient client(RecordingGuard* guard = nullptr, qsizetype maximumBodySize = defaultMaximumBodySize)
{
    HTTPClientOptions options;
    options.timeout = 5s;
    options.useProxies = false;
    options.maximumBodySize = maximumBodySize;
    if (guard)
        options.requestGuard = [guard](const QUrl& url) { return guard->check(url); };
    return HTTPClient(options);
}

const HTTPResponse& answer(const HTTPResult& result)
{
    static const HTTPResponse none;
    if (const auto* failure = std::get_if<HTTPFailure>(&result)) {
        ADD_FAILURE() << failure->error.description.toStdString();
        return none;
    }
    return std::get<HTTPResponse>(result);
}

HTTPFailure failure(const HTTPResult& result)
{
    const auto* failure = std::get_if<HTTPFailure>(&result);
    EXPECT_TRUE(failure) << "the exchange succeeded";
    return failure ? *failure : HTTPFailure {};
}

} // namespace

TEST(HTTPClient, RedirectsGoThroughTheGuardHopByHop)
{
    HTTPTestServer server([&](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path == "/start")
            return {307, {{"Location", "/kept"}}, {}};
        if (r.path == "/kept")
            return {303, {{"Location", "../seen/other?"}}, {}}; // resolved against /kept
        return {200, {{"X-Path", r.path}}, "done"};
    });
    RecordingGuard guard;
    const HTTPResult result = client(&guard).send({server.url("/start"), QByteArray("payload"), {{"x-call", {"1"}}}});
    EXPECT_EQ(answer(result).status, 200);
    EXPECT_EQ(answer(result).header(u"x-path"), "/seen/other?");
    EXPECT_EQ(answer(result).body, "done");
    // The guard saw each target as the server wrote it, the empty query included.
    EXPECT_EQ(guard.seen, QStringList({server.url("/start"), server.url("/kept"), server.url("/seen/other?")}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // 307 repeats the POST with its body; 303 turns it into a GET. Headers travel on every hop.
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "payload");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].body, "");
    for (const auto& request : requests)
        EXPECT_EQ(request.header("x-call"), "1");
}

TEST(HTTPClient, ARefusedHopOpensNoConnection)
{
    HTTPTestServer target([](const auto&) { return HTTPTestServer::Reply {}; });
    HTTPTestServer first([&](const auto&) {
        return HTTPTestServer::Reply {302, {{"Location", target.url("/next?").toUtf8()}}, {}};
    });
    RecordingGuard guard;
    guard.refuse = [](const QUrl& url) { return url.hasQuery(); };
    const HTTPFailure refused = failure(client(&guard).send({first.url("/"), QByteArray(), {}}));
    EXPECT_EQ(refused.reason, HTTPFailure::Reason::refused);
    EXPECT_EQ(refused.error, (TransportError {"TestGuard", 7, "refused " + target.url("/next?")}));
    EXPECT_EQ(first.connectionCount(), 1);
    EXPECT_EQ(target.connectionCount(), 0);
}

TEST(HTTPClient, EndlessRedirectsStopAfterSixteenHops)
{
    HTTPTestServer server([](const auto&) { return HTTPTestServer::Reply {308, {{"Location", "/again"}}, {}}; });
    const HTTPFailure stopped = failure(client().send({server.url("/again"), std::nullopt, {}}));
    EXPECT_EQ(stopped.reason, HTTPFailure::Reason::tooManyRedirects);
    EXPECT_EQ(server.connectionCount(), 17);
}

TEST(HTTPClient, HeadersThatCouldNotBeSentAsGivenAreRefusedBeforeAnythingIsSent)
{
    HTTPTestServer server([](const auto&) { return HTTPTestServer::Reply {}; });
    struct Case {
        HeaderMap headers;
        QString reason;
    };
    const QString value = "the value of the header \"%1\" holds a control character";
    const Case cases[] = {
        {{{"x-key", {"secret\r\nx-injected: 1"}}}, value.arg("x-key")},
        {{{"x-key", {"ok", "line\nbreak"}}}, value.arg("x-key")},
        {{{"x-version", {"1.0\r"}}}, value.arg("x-version")},
        {{{"x-version", {QString("nul") + QChar(0)}}}, value.arg("x-version")},
        {{{"x-version", {"tab\there"}}}, value.arg("x-version")},
        {{{"x-version", {"delete\x7f"}}}, value.arg("x-version")},
        {{{"x-a", {"fine"}}, {"x-b\r\nx-injected", {"1"}}}, "the header name \"x-b??x-injected\" is not valid"},
        {{{"x-b: 1", {"1"}}}, "the header name \"x-b: 1\" is not valid"},
        {{{"", {"1"}}}, "the header name \"\" is not valid"},
    };
    for (const Case& c : cases) {
        const HTTPFailure refused = failure(client().send({server.url("/"), QByteArray("body"), c.headers}));
        EXPECT_EQ(refused.reason, HTTPFailure::Reason::invalidRequest) << c.reason.toStdString();
        EXPECT_EQ(refused.error.description, c.reason);
    }
    EXPECT_EQ(server.connectionCount(), 0);

    // Empty values, inner spaces and text beyond ASCII are sent as they are.
    const HeaderMap fine {{"x-empty", {""}}, {"x-text", {QString::fromUtf8("caf\u00e9 au lait")}}, {"X-Mixed_Case", {"1"}}};
    EXPECT_EQ(answer(client().send({server.url("/"), std::nullopt, fine})).status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto received = server.requests()[0];
    EXPECT_TRUE(received.headers.contains("x-empty"));
    EXPECT_EQ(received.header("x-text"), QString::fromUtf8("caf\u00e9 au lait").toUtf8());
    EXPECT_EQ(received.header("x-mixed_case"), "1");
}

TEST(HTTPClient, AnswersPastTheSizeLimitFail)
{
    constexpr qsizetype limit = 256 * 1024;
    HTTPTestServer server([](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path == "/raw")
            return {200, {}, QByteArray(limit + 1, 'r')};
        if (r.path == "/inflated")
            return {200, {{"Content-Encoding", "gzip"}}, HTTPTestServer::gzip(QByteArray(limit + 1, 'i'))};
        return {200, {{"Content-Encoding", "gzip"}}, HTTPTestServer::gzip(QByteArray(limit, 'f'))};
    });
    for (const char* path : {"/raw", "/inflated"}) {
        const HTTPFailure tooLarge = failure(client(nullptr, limit).send({server.url(path), std::nullopt, {}}));
        EXPECT_EQ(tooLarge.reason, HTTPFailure::Reason::tooLarge) << path;
    }
    EXPECT_EQ(answer(client(nullptr, limit).send({server.url("/fits"), std::nullopt, {}})).body, QByteArray(limit, 'f'));
}

TEST(HTTPClient, TimeoutsAndRefusedConnections)
{
    HTTPTestServer slow([](const auto&) { return HTTPTestServer::Reply {200, {}, {}, 1500ms}; });
    HTTPClientOptions options;
    options.timeout = 200ms;
    options.useProxies = false;
    const HTTPFailure timedOut = failure(HTTPClient(options).send({slow.url("/"), std::nullopt, {}}));
    EXPECT_EQ(timedOut.reason, HTTPFailure::Reason::timedOut);
    EXPECT_EQ(timedOut.error.domain, "curl");

    const HTTPFailure refused = failure(client().send({QStringLiteral("http://127.0.0.1:%1/").arg(HTTPTestServer::unusedPort()), std::nullopt, {}}));
    EXPECT_EQ(refused.reason, HTTPFailure::Reason::exchangeFailed);
    EXPECT_EQ(refused.error.domain, "curl");
}
