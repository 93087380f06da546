/*
 * Tests HTTPClient against local HTTPTestServer instances on 127.0.0.1. Each test builds a server
 * whose handler picks a reply by path, sends through a client, and then checks two things: the
 * client's HTTPResult, and what the server recorded (requests in arrival order and connections
 * accepted). The helpers build a client with the hang ceiling as its timeout and proxies turned
 * off. They also unwrap a result into a response or a failure, reporting the wrong alternative as
 * a non-fatal test failure. RecordingGuard plugs into the client's request guard, so a test can
 * see every URL, redirect hops included, before any connection is opened.
 */
#include "HTTPClient.h"
#include "HTTPTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace HTTPKit;
using namespace std::chrono_literals;

namespace {

// Records every URL the client asks about and lets all of them pass, except those `refuse` names.
struct RecordingGuard {
    // The default refuses nothing; a test replaces it before the first send to refuse chosen URLs.
    std::function<bool(const QUrl&)> refuse = [](const QUrl&) { return false; };
    std::mutex lock;
    QStringList seen;

    std::optional<TransportError> check(const QUrl& url)
    {
        // Takes the lock for the whole check, so each append to seen and each call of refuse
        // happen one at a time.
        std::lock_guard hold(lock);
        // Records before deciding, so a refused URL is still in seen. It is stored fully encoded
        // so it can be compared with the strings that server.url returns.
        seen.append(url.toString(QUrl::FullyEncoded));
        if (refuse(url))
            return TransportError { "TestGuard", 7, "refused " + url.toString() };
        return std::nullopt;
    }
};

// Uses the hang ceiling as the timeout, so a client that never finishes fails the test instead of
// stalling it. With proxies off, every request goes straight to the local server. The guard is
// optional, and the size limit defaults to the library's own.
HTTPClient client(RecordingGuard* guard = nullptr, qsizetype maximumBodySize = defaultMaximumBodySize)
{
    HTTPClientOptions options;
    options.timeout = testHangCeiling;
    options.useProxies = false;
    options.maximumBodySize = maximumBodySize;
    if (guard)
        options.requestGuard = [guard](const QUrl& url) { return guard->check(url); };
    return HTTPClient(options);
}

const HTTPResponse& answer(const HTTPResult& result)
{
    // A failed result returns this empty response, so callers can still read its fields. Their
    // comparisons then fail as well, on top of the ADD_FAILURE.
    static const HTTPResponse none;
    if (const auto* failure = std::get_if<HTTPFailure>(&result)) {
        // ADD_FAILURE does not stop the test, so the remaining checks still run and report.
        ADD_FAILURE() << failure->error.description.toStdString();
        return none;
    }
    return std::get<HTTPResponse>(result);
}

HTTPFailure failure(const HTTPResult& result)
{
    const auto* failure = std::get_if<HTTPFailure>(&result);
    EXPECT_TRUE(failure) << "the exchange succeeded";
    // On success this returns a default HTTPFailure after the expectation has already recorded the
    // error. Checks against its reason then fail as well.
    return failure ? *failure : HTTPFailure {};
}

} // namespace

TEST(HTTPClient, RedirectsGoThroughTheGuardHopByHop)
{
    // The chain is /start, answered with 307 to /kept, then 303 to a relative target, then 200.
    // The last answer echoes the path it was reached at in X-Path.
    HTTPTestServer server([&](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path == "/start")
            return { 307, { { "Location", "/kept" } }, {} };
        if (r.path == "/kept")
            return { 303, { { "Location", "../seen/other?" } }, {} }; // resolved against /kept
        return { 200, { { "X-Path", r.path } }, "done" };
    });
    RecordingGuard guard;
    const HTTPResult result
        = client(&guard).send({ server.url("/start"), QByteArray("payload"), { { "x-call", { "1" } } } });
    EXPECT_EQ(answer(result).status, 200);
    EXPECT_EQ(answer(result).header(u"x-path"), "/seen/other?");
    EXPECT_EQ(answer(result).body, "done");
    // The guard saw each target as the server wrote it, the empty query included.
    EXPECT_EQ(guard.seen, QStringList({ server.url("/start"), server.url("/kept"), server.url("/seen/other?") }));

    const auto requests = server.requests();
    // Three requests in all: /start, /kept and /seen/other?, each on its own connection because
    // the server closes after each exchange.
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
    // The order matters: target is built first so that first's handler can put target's URL into
    // its Location.
    HTTPTestServer target([](const auto&) { return HTTPTestServer::Reply {}; });
    HTTPTestServer first([&](const auto&) {
        return HTTPTestServer::Reply { 302, { { "Location", target.url("/next?").toUtf8() } }, {} };
    });
    RecordingGuard guard;
    // first's own URL "/" has no query, so only the hop to target's "/next?" is refused.
    guard.refuse = [](const QUrl& url) { return url.hasQuery(); };
    const HTTPFailure refused = failure(client(&guard).send({ first.url("/"), QByteArray(), {} }));
    EXPECT_EQ(refused.reason, HTTPFailure::Reason::refused);
    EXPECT_EQ(refused.error, (TransportError { "TestGuard", 7, "refused " + target.url("/next?") }));
    // One connection to first and none to target shows that the guard runs before the hop's
    // connection is opened.
    EXPECT_EQ(first.connectionCount(), 1);
    EXPECT_EQ(target.connectionCount(), 0);
}

TEST(HTTPClient, EndlessRedirectsStopAfterSixteenHops)
{
    // Every answer redirects to the same path again, so the client can only stop by counting hops.
    HTTPTestServer server([](const auto&) { return HTTPTestServer::Reply { 308, { { "Location", "/again" } }, {} }; });
    const HTTPFailure stopped = failure(client().send({ server.url("/again"), std::nullopt, {} }));
    EXPECT_EQ(stopped.reason, HTTPFailure::Reason::tooManyRedirects);
    // 17 is the first request plus 16 followed hops; the redirect that would make a 17th hop ends
    // the exchange as tooManyRedirects.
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
    // Values holding CR, LF, NUL, TAB or DEL are refused, even as the second value of a list.
    // Names are refused when they hold CR LF, a colon with a space, or nothing at all. The
    // expected text for the CR LF name is the exact text the client reports.
    const Case cases[] = {
        { { { "x-key", { "secret\r\nx-injected: 1" } } }, value.arg("x-key") },
        { { { "x-key", { "ok", "line\nbreak" } } }, value.arg("x-key") },
        { { { "x-version", { "1.0\r" } } }, value.arg("x-version") },
        { { { "x-version", { QString("nul") + QChar(0) } } }, value.arg("x-version") },
        { { { "x-version", { "tab\there" } } }, value.arg("x-version") },
        { { { "x-version", { "delete\x7f" } } }, value.arg("x-version") },
        { { { "x-a", { "fine" } }, { "x-b\r\nx-injected", { "1" } } },
            "the header name \"x-b??x-injected\" is not valid" },
        { { { "x-b: 1", { "1" } } }, "the header name \"x-b: 1\" is not valid" },
        { { { "", { "1" } } }, "the header name \"\" is not valid" },
    };
    for (const Case& c : cases) {
        // Every case carries a body and would go to a live server, so a refusal here can only come
        // from checking the headers.
        const HTTPFailure refused = failure(client().send({ server.url("/"), QByteArray("body"), c.headers }));
        EXPECT_EQ(refused.reason, HTTPFailure::Reason::invalidRequest) << c.reason.toStdString();
        EXPECT_EQ(refused.error.description, c.reason);
    }
    // Zero connections over all nine cases shows that each refusal happens before any connection
    // is opened.
    EXPECT_EQ(server.connectionCount(), 0);

    // Empty values, inner spaces and text beyond ASCII are sent as they are.
    const HeaderMap fine { { "x-empty", { "" } }, { "x-text", { QString::fromUtf8("caf\u00e9 au lait") } },
        { "X-Mixed_Case", { "1" } } };
    // The server lower-cases the names it records, so "X-Mixed_Case" is looked up as
    // "x-mixed_case" and "x-empty" is found even though its value is empty.
    EXPECT_EQ(answer(client().send({ server.url("/"), std::nullopt, fine })).status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto received = server.requests()[0];
    EXPECT_TRUE(received.headers.contains("x-empty"));
    EXPECT_EQ(received.header("x-text"), QString::fromUtf8("caf\u00e9 au lait").toUtf8());
    EXPECT_EQ(received.header("x-mixed_case"), "1");
}

TEST(HTTPClient, AnswersPastTheSizeLimitFail)
{
    // The limit is 256 KiB. /raw is one byte over it as sent. /inflated is small on the wire but
    // one byte over once inflated. Every other path inflates to exactly the limit.
    constexpr qsizetype limit = 256 * 1024;
    HTTPTestServer server([](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path == "/raw")
            return { 200, {}, QByteArray(limit + 1, 'r') };
        if (r.path == "/inflated")
            return { 200, { { "Content-Encoding", "gzip" } }, HTTPTestServer::gzip(QByteArray(limit + 1, 'i')) };
        return { 200, { { "Content-Encoding", "gzip" } }, HTTPTestServer::gzip(QByteArray(limit, 'f')) };
    });
    // Both must fail, so the limit counts the inflated size as well as the bytes on the wire.
    for (const char* path : { "/raw", "/inflated" }) {
        const HTTPFailure tooLarge = failure(client(nullptr, limit).send({ server.url(path), std::nullopt, {} }));
        EXPECT_EQ(tooLarge.reason, HTTPFailure::Reason::tooLarge) << path;
    }
    // A body that inflates to exactly the limit is accepted, so the limit is inclusive.
    EXPECT_EQ(
        answer(client(nullptr, limit).send({ server.url("/fits"), std::nullopt, {} })).body, QByteArray(limit, 'f'));
}

TEST(HTTPClient, TimeoutsAndRefusedConnections)
{
    // The reply waits 1500 ms before anything is sent, well past the 200 ms timeout below.
    HTTPTestServer slow([](const auto&) { return HTTPTestServer::Reply { 200, {}, {}, 1500ms }; });
    HTTPClientOptions options;
    options.timeout = 200ms;
    options.useProxies = false;
    const HTTPFailure timedOut = failure(HTTPClient(options).send({ slow.url("/"), std::nullopt, {} }));
    EXPECT_EQ(timedOut.reason, HTTPFailure::Reason::timedOut);
    // Both failures report the libcurl error domain, not a domain of the client's own.
    EXPECT_EQ(timedOut.error.domain, "curl");

    const HTTPFailure refused = failure(
        client().send({ QStringLiteral("http://127.0.0.1:%1/").arg(HTTPTestServer::unusedPort()), std::nullopt, {} }));
    EXPECT_EQ(refused.reason, HTTPFailure::Reason::exchangeFailed);
    EXPECT_EQ(refused.error.domain, "curl");
}

TEST(HTTPClient, MethodsBodiesAndNoContentTypeOfLibcurlsOwn)
{
    HTTPTestServer server([](const auto&) { return HTTPTestServer::Reply {}; });
    struct Case {
        QString method;
        std::optional<QByteArray> body;
        QByteArray sentMethod;
        QByteArray contentLength;
    };
    // An empty method means GET without a body and POST with one. A POST without a body still
    // sends "Content-Length: 0", a DELETE without one sends no length, and a lower-case method
    // goes out upper-case. An empty contentLength means the header is absent, because header()
    // returns an empty array for a missing name.
    const Case cases[] = {
        { "", std::nullopt, "GET", "" },
        { "", QByteArray("{}"), "POST", "2" },
        { "POST", std::nullopt, "POST", "0" },
        { "DELETE", std::nullopt, "DELETE", "" },
        { "delete", QByteArray("gone"), "DELETE", "4" },
        { "PUT", QByteArray("put"), "PUT", "3" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer(client().send({ server.url("/m"), c.body, {}, c.method })).status, 200) << c.sentMethod.data();
    const auto requests = server.requests();
    // The sends run one after another, so the server's records line up with cases index by index.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].sentMethod);
        EXPECT_EQ(requests[i].body, cases[i].body.value_or(QByteArray()));
        EXPECT_EQ(requests[i].header("content-length"), cases[i].contentLength) << cases[i].sentMethod.data();
        EXPECT_FALSE(requests[i].headers.contains("content-type")) << cases[i].sentMethod.data();
    }

    // A content type the caller gives is sent as it is.
    client().send({ server.url("/typed"), QByteArray("{}"), { { "Content-Type", { "application/json" } } } });
    EXPECT_EQ(server.requests().back().header("content-type"), "application/json");
}

TEST(HTTPClient, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    HTTPTestServer other([](const auto&) { return HTTPTestServer::Reply {}; });
    // /start redirects with 302 within the same server. /same then redirects with 307 to the other
    // server, whose different port makes it another origin.
    HTTPTestServer first([&](const HTTPTestServer::Request& r) -> HTTPTestServer::Reply {
        if (r.path == "/start")
            return { 302, { { "Location", "/same" } }, {} };
        if (r.path == "/same")
            return { 307, { { "Location", other.url("/away").toUtf8() } }, {} };
        return {};
    });
    const HeaderMap headers { { "Authorization", { "Bearer secret" } }, { "cookie", { "a=b" } },
        { "x-call", { "1" } } };
    // The DELETE and its headers must survive both hops for this to be 200 from other.
    EXPECT_EQ(answer(client().send({ first.url("/start"), std::nullopt, headers, "DELETE" })).status, 200);

    const auto near = first.requests();
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[1].header("authorization"), "Bearer secret");
    EXPECT_EQ(near[1].method, "DELETE") << "a 302 turns only a POST into a GET";
    const auto away = other.requests();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].method, "DELETE");
    // Authorization and cookie are dropped at the cross-origin hop, while x-call and the method
    // are kept.
    EXPECT_FALSE(away[0].headers.contains("authorization"));
    EXPECT_FALSE(away[0].headers.contains("cookie"));
    EXPECT_EQ(away[0].header("x-call"), "1");
}

TEST(HTTPClient, AStopRequestEndsTheExchangeAtOnce)
{
    // The answer would come only at the client's own timeout: an exchange that ends as cancelled
    // was ended by the stop, not by the answer or the timeout.
    HTTPTestServer slow([](const auto&) { return HTTPTestServer::Reply { 200, {}, "late", testHangCeiling + 10s }; });
    // The stop is requested from a second thread after 100 ms, while send is still waiting on the
    // slow server.
    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const HTTPFailure cancelled = failure(client().send({ slow.url("/"), std::nullopt, {} }, stop.get_token()));
    // Joined before the checks, so the thread never outlives the stop_source it uses.
    canceller.join();
    EXPECT_EQ(cancelled.reason, HTTPFailure::Reason::cancelled);

    // Already stopped: nothing is sent at all.
    const int connections = slow.connectionCount();
    EXPECT_EQ(failure(client().send({ slow.url("/"), std::nullopt, {} }, stop.get_token())).reason,
        HTTPFailure::Reason::cancelled);
    EXPECT_EQ(slow.connectionCount(), connections);
}

TEST(HTTPClient, ASilentServerIsGivenUpOnAfterTheStallTimeout)
{
    // The server answers only after a minute, well within the whole exchange's timeout: an exchange
    // that times out was given up on by the stall timeout, with a body sent first or without one.
    HTTPTestServer silent([](const auto&) { return HTTPTestServer::Reply { 200, {}, {}, 60s }; });
    HTTPClientOptions options;
    options.timeout = testHangCeiling;
    options.stallTimeout = 1s;
    options.useProxies = false;
    const HTTPClient client(options);
    // The GET sends no body. The 1 MiB POST checks that the stall timer also covers the wait after
    // an upload has finished.
    for (const std::optional<QByteArray>& body :
        { std::optional<QByteArray>(), std::optional(QByteArray(1 << 20, 'x')) }) {
        SCOPED_TRACE(body ? "POST" : "GET");
        const HTTPFailure stalled = failure(client.send({ silent.url("/"), body, {} }));
        EXPECT_EQ(stalled.reason, HTTPFailure::Reason::timedOut);
        // The exact description is part of the contract, with the stall timeout written in whole
        // seconds.
        EXPECT_EQ(stalled.error.description.toStdString(), "no data moved for 1 seconds");
    }
}

TEST(HTTPClient, OnlyAGetOrHeadIsSentAgainWhenAKeptAliveConnectionDiesBeforeTheAnswer)
{
    // The server reads each request and drops the connection without answering the first copy of
    // it; a copy sent again would be answered. Only requests that change nothing may go out twice.
    struct Case {
        const char* method;
        std::optional<QByteArray> body;
        bool sentAgain;
    };
    const Case cases[] = {
        { "POST", QByteArray("{\"event\":1}"), false },
        { "POST", std::nullopt, false },
        { "PUT", QByteArray("part"), false },
        { "DELETE", std::nullopt, false },
        { "GET", std::nullopt, true },
        { "HEAD", std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The handler runs on the server's worker threads, so the counter is atomic.
        std::atomic<int> copies = 0;
        HTTPTestServer server(
            [&](const HTTPTestServer::Request& r) {
                // The || short-circuits, so /warm never touches copies; only copies of /call are
                // counted. The first copy gets the dropped connection and any later copy is
                // answered.
                if (r.path == "/warm" || ++copies > 1)
                    return HTTPTestServer::Reply { 200, {}, "answer" };
                return HTTPTestServer::Reply { .dropConnection = true };
            },
            HTTPTestServer::Connections::keepAlive);
        // One client for both sends, so /call goes over the connection that /warm left open. That
        // kept-alive connection is the one that dies.
        const HTTPClient shared = client();
        ASSERT_EQ(answer(shared.send({ server.url("/warm"), std::nullopt, {} })).status, 200);
        const HTTPResult result = shared.send({ server.url("/call"), c.body, {}, c.method });
        // GET and HEAD are sent twice and answered. POST, PUT and DELETE go out once and come back
        // as exchangeFailed.
        EXPECT_EQ(copies, c.sentAgain ? 2 : 1);
        if (c.sentAgain) {
            EXPECT_EQ(answer(result).status, 200);
        } else {
            const HTTPFailure dropped = failure(result);
            EXPECT_EQ(dropped.reason, HTTPFailure::Reason::exchangeFailed);
        }
    }
}

TEST(HTTPClient, ASinkTakesTheBodiesOfSuccessfulAnswersAsTheyArrive)
{
    // Just over 3 MiB, far past the 1024-byte limit of the client below, and large enough to
    // arrive in several pieces.
    const QByteArray large(3 * 1024 * 1024 + 17, 'b');
    HTTPTestServer server([&](const HTTPTestServer::Request& r) {
        if (r.path == "/large")
            return HTTPTestServer::Reply { 200, { { "ETag", "\"v1\"" } }, large };
        if (r.path == "/moved")
            return HTTPTestServer::Reply { 307, { { "Location", "/large" } }, "moved page" };
        return HTTPTestServer::Reply { 404, {}, "no such file" };
    });
    QByteArray sunk;
    QList<int> statuses;
    const auto sink = [&](const HTTPResponse& head, QByteArrayView piece) {
        statuses.append(head.status);
        // Only the final 200 carries an ETag, so this check also fails if the sink is ever handed
        // the 307's head.
        EXPECT_EQ(head.header(u"etag"), "\"v1\"");
        sunk.append(piece);
        return true;
    };
    // Past the client's size limit too, and through a redirect whose own page is no part of it.
    const HTTPClient small = client(nullptr, 1024);
    // Fields by position: URL, body, headers, method and sink.
    const HTTPResult takenResult = small.send({ server.url("/moved"), std::nullopt, {}, {}, sink });
    const HTTPResponse& taken = answer(takenResult);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, QByteArray());
    // sunk equals large exactly, so neither the 307's "moved page" nor the size limit touched what
    // the sink received.
    EXPECT_TRUE(sunk == large);
    // More than one call shows that the body reached the sink in pieces as it arrived.
    EXPECT_GT(statuses.size(), 1);

    // An error's page comes back as the answer's body.
    sunk.clear();
    // A 404 is not a successful answer, so its body skips the sink and comes back in the response.
    // At 12 bytes it fits the 1024-byte limit.
    const HTTPResult missingResult = small.send({ server.url("/missing"), std::nullopt, {}, {}, sink });
    const HTTPResponse& missing = answer(missingResult);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such file");
    EXPECT_TRUE(sunk.isEmpty());

    // A sink that takes no more ends the exchange.
    const HTTPFailure refused = failure(small.send(
        { server.url("/large"), std::nullopt, {}, {}, [](const HTTPResponse&, QByteArrayView) { return false; } }));
    EXPECT_EQ(refused.reason, HTTPFailure::Reason::exchangeFailed);
}

TEST(HTTPClient, ConnectionsAreReusedAcrossCallsCopiesAndThreads)
{
    HTTPTestServer server(
        [](const HTTPTestServer::Request& r) {
            return HTTPTestServer::Reply { 200, {}, r.path };
        },
        HTTPTestServer::Connections::keepAlive);
    const HTTPClient first = client();
    // A copy shares its original's connections, so three calls split over both clients use one
    // connection.
    const HTTPClient copy = first;
    EXPECT_EQ(answer(first.send({ server.url("/1"), std::nullopt, {} })).body, "/1");
    EXPECT_EQ(answer(copy.send({ server.url("/2"), QByteArray("x"), {} })).body, "/2");
    EXPECT_EQ(answer(first.send({ server.url("/3"), std::nullopt, {}, "DELETE" })).body, "/3");
    EXPECT_EQ(server.connectionCount(), 1);

    // Calls from several threads at once each get their own answer.
    std::vector<std::thread> threads;
    std::atomic<int> correct = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const QString path = QStringLiteral("/%1/%2").arg(t).arg(i);
                const HTTPResult result = copy.send({ server.url(path), std::nullopt, {} });
                if (const auto* response = std::get_if<HTTPResponse>(&result);
                    response && response->body == path.toUtf8())
                    ++correct;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads times 10 calls gives 80. A call counts only when it got its own path back, so
    // mixed-up answers would lower the total.
    EXPECT_EQ(correct, 80);
    // At most 9 connections: one per thread running at the same time, plus the one already open
    // from the calls above.
    EXPECT_LE(server.connectionCount(), 9);
}
