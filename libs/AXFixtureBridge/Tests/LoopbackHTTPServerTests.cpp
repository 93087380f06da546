/*
 * Runs LoopbackHTTPServer end to end over real loopback sockets, using raw clients from
 * BridgeTestClient and outside tools (curl, jq, python3, setpriv). The fixture registers echo
 * routes and starts the server on a port it chooses; each test then sends bytes and checks the
 * reply. The tests cover reply headers, canonical JSON bodies, route order, requests that arrive
 * in pieces, and requests closed without a reply. They also cover a stalled peer, descriptor
 * exhaustion, the size cap, peers of another user, and handlers that fail.
 */
#include "BridgeTestClient.h"
#include "HTTPParser.h"
#include "LoopbackHTTPServer.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace AXFixtureBridge;
using namespace AXFixtureBridge::Testing;
using namespace std::chrono_literals;

namespace {

// A server whose routes echo what they received, so a test sees exactly what the parser made of
// the bytes it sent.
class LoopbackHTTPServerTests : public ::testing::Test {
protected:
    // Routes are registered before start(), and the port comes from ready(), awaited with the
    // event loop running.
    void SetUp() override
    {
        // Builds a handler that captures the route name and replies with what it was given. The
        // body is echoed only when under 1000 bytes, but bodySize is always reported.
        auto echo = [](const QString& route) {
            return [route](const BridgeRequest& request) {
                auto query = nlohmann::json::object();
                for (auto it = request.query.constBegin(); it != request.query.constEnd(); ++it)
                    query[it.key().toStdString()] = it.value().toStdString();
                return BridgeResponse::ok(
                    { { "route", route.toStdString() }, { "method", request.method.toStdString() },
                        { "path", request.path.toStdString() }, { "query", query },
                        { "body", request.body.size() < 1000 ? request.body.toStdString() : std::string() },
                        { "bodySize", request.body.size() } });
            };
        };
        // Registered as "get" yet matched by both "GET" and "get" requests in
        // MatchesRoutesInOrder, so the letter case of the method decides nothing.
        server.registerRoute(QStringLiteral("get"), QStringLiteral("/health"), echo(QStringLiteral("health")));
        // The exact route is registered before the wildcard, so /p/7 reaches "exact". The wildcard
        // takes /p/8 and /p/ but not /p or /p/7/8.
        server.registerRoute(QStringLiteral("GET"), QStringLiteral("/p/7"), echo(QStringLiteral("exact")));
        server.registerRoute(QStringLiteral("GET"), QStringLiteral("/p/*"), echo(QStringLiteral("wildcard")));
        server.registerRoute(QStringLiteral("POST"), QStringLiteral("/copy"), echo(QStringLiteral("copy")));
        // Replies with NaN, a slash, unsorted nested keys, a non-ASCII letter and characters that
        // need escaping, to exercise the encoding.
        server.registerRoute(QStringLiteral("GET"), QStringLiteral("/odd"), [](const BridgeRequest&) {
            return BridgeResponse::ok({ { "value", std::numeric_limits<double>::quiet_NaN() }, { "slash", "a/b" },
                { "nested", { { "z", 1 }, { "a", { 3, 2, 1 } } } }, { "text", "\u00e9\"\n" } });
        });
        server.start();
        port = awaited(server.ready());
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    nlohmann::json bodyOf(const QByteArray& reply) const
    {
        const auto start = reply.indexOf("\r\n\r\n");
        // The body starts after the first blank line; parsing with exceptions off gives a
        // discarded value for bad JSON, and a null value when there is no blank line.
        return start < 0 ? nlohmann::json() : nlohmann::json::parse(reply.mid(start + 4).toStdString(), nullptr, false);
    }

    // No port given, so a free one is chosen and read back in SetUp.
    LoopbackHTTPServer server { std::nullopt };
    quint16 port = 0;
};

TEST_F(LoopbackHTTPServerTests, CurlSeesTheReplyHeaders)
{
    // With -sv, curl writes the reply headers to stderr with a "< " prefix, so errors holds the
    // headers and output holds the body.
    const auto missing
        = runTool(QStringLiteral("curl"), { QStringLiteral("-sv"), url(QStringLiteral("/nothing?x=1")) });
    ASSERT_EQ(missing.exitCode, 0) << missing.errors.constData();
    EXPECT_TRUE(missing.errors.contains("< HTTP/1.1 404 Not Found\r\n")) << missing.errors.constData();
    EXPECT_TRUE(missing.errors.contains("< Content-Type: application/json\r\n"));
    EXPECT_TRUE(missing.errors.contains("< Connection: close\r\n"));
    EXPECT_TRUE(missing.errors.contains("< Content-Length: " + QByteArray::number(missing.output.size()) + "\r\n"));
    // The error names the path without its query string.
    EXPECT_EQ(missing.output, R"({"error":"no handler for GET /nothing","ok":false})");

    const auto found = runTool(QStringLiteral("curl"), { QStringLiteral("-s"), url(QStringLiteral("/health")) });
    EXPECT_EQ(nlohmann::json::parse(found.output.toStdString())["route"], "health");
}

TEST_F(LoopbackHTTPServerTests, BodiesAreCanonicalJSONWithoutNonFiniteNumbers)
{
    // A NaN-laden reply, a percent-encoded query and a 404 error body.
    for (const auto* path : { "/odd", "/health?a=%2F&b", "/nothing" }) {
        SCOPED_TRACE(path);
        const auto reply = runTool(QStringLiteral("curl"), { QStringLiteral("-s"), url(QString::fromLatin1(path)) });
        // jq -S -c writes the same JSON compact with sorted keys; equality after trimming jq's
        // newline means the server's body was already in that form.
        const auto canonical = runTool(
            QStringLiteral("jq"), { QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(".") }, reply.output);
        ASSERT_EQ(canonical.exitCode, 0) << canonical.errors.constData();
        EXPECT_EQ(reply.output, canonical.output.trimmed());

        // parse_constant is called only for NaN and the infinities, and raising SystemExit there
        // makes python exit non-zero.
        const auto python = runTool(QStringLiteral("python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import json,sys\n"
                               "def refuse(name): raise SystemExit('non-finite ' + name)\n"
                               "json.loads(sys.stdin.read(), parse_constant=refuse)") },
            reply.output);
        EXPECT_EQ(python.exitCode, 0) << python.errors.constData();
    }
}

TEST_F(LoopbackHTTPServerTests, MatchesRoutesInOrder)
{
    // Each request goes on a connection of its own. The last row repeats headers, and its later
    // Content-Length of 0 wins, so no body is awaited.
    const struct {
        const char* request;
        int status;
        const char* route;
    } cases[] = {
        { "GET /p/7 HTTP/1.1\r\n\r\n", 200, "exact" },
        { "GET /p/8 HTTP/1.1\r\n\r\n", 200, "wildcard" },
        { "GET /p/ HTTP/1.1\r\n\r\n", 200, "wildcard" },
        { "GET /p HTTP/1.1\r\n\r\n", 404, nullptr },
        { "GET /p/7/8 HTTP/1.1\r\n\r\n", 404, nullptr },
        { "POST /health HTTP/1.1\r\n\r\n", 404, nullptr },
        { "get  /health   HTTP/1.1\r\nX: 1\r\nX: 2\r\ncontent-length: 1\r\nContent-Length: 0\r\n\r\n", 200, "health" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const auto reply = exchange(port, { c.request });
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' ')) << reply.constData();
        if (c.route) {
            EXPECT_EQ(bodyOf(reply)["route"], c.route);
        }
    }
}

TEST_F(LoopbackHTTPServerTests, WaitsForARequestSentInPieces)
{
    // An independent writer: three segments with pauses, the blank line and the body split apart.
    const auto script = QStringLiteral(
        "import socket,sys,time\n"
        "s=socket.create_connection(('127.0.0.1',%1))\n"
        "for part in [b'POST /copy?x=%41 HTTP/1.1\\r\\nContent-Le', b'ngth: 11\\r\\n\\r\\nhello', b' worldEXTRA']:\n"
        "    s.sendall(part); time.sleep(0.2)\n"
        "reply=b''\n"
        "while True:\n"
        "    chunk=s.recv(65536)\n"
        "    if not chunk: break\n"
        "    reply+=chunk\n"
        "sys.stdout.buffer.write(reply)\n")
                            .arg(port);
    // The script splits the Content-Length name across two sends, puts the blank line in the same
    // send as the first body bytes, and adds bytes past the 11-byte body; %41 in the query must
    // arrive decoded as "A".
    const auto reply = runTool(QStringLiteral("python3"), { QStringLiteral("-c"), script });
    ASSERT_TRUE(reply.output.startsWith("HTTP/1.1 200 OK\r\n")) << reply.output.constData() << reply.errors.constData();
    const auto body = bodyOf(reply.output);
    // "hello world" is exactly the 11 declared bytes; "EXTRA" is dropped.
    EXPECT_EQ(body["body"], "hello world");
    EXPECT_EQ(body["query"]["x"], "A");
}

TEST_F(LoopbackHTTPServerTests, ClosesMalformedAndUnfinishedRequestsWithoutAReply)
{
    // An empty reply means the server closed without writing. endInput shuts down the client's
    // sending side, so the server sees the input end partway through a request.
    const struct {
        const char* name;
        std::vector<QByteArray> segments;
        bool endInput;
    } cases[] = {
        { "one piece", { "GET\r\n\r\n" }, false },
        { "negative length", { "POST /copy HTTP/1.1\r\nContent-Length: -5\r\n\r\n" }, false },
        { "header not UTF-8", { "GET /health\xc3\x28 HTTP/1.1\r\n\r\n" }, false },
        { "only question marks", { "GET ?? HTTP/1.1\r\n\r\n" }, false },
        { "length over the cap", { "POST /copy HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n" }, false },
        { "body short when the peer ends", { "POST /copy HTTP/1.1\r\nContent-Length: 5\r\n\r\nab" }, true },
        { "no blank line when the peer ends", { "GET /health HTTP/1.1\r\n" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(port, c.segments, 0ms, c.endInput), QByteArray());
    }
    // The server still answers afterwards.
    EXPECT_TRUE(exchange(port, { "GET /health HTTP/1.1\r\n\r\n" }).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(LoopbackHTTPServerTests, AStalledPeerDoesNotHoldUpOthers)
{
    // This connection sends a request line but no blank line, and a second connection must be
    // answered while it waits; the blank line sent afterwards lets the first request complete as
    // well.
    const int stalled = connectedSocket(port);
    ASSERT_GE(stalled, 0);
    ::send(stalled, "GET /health HTTP/1.1\r\n", 22, MSG_NOSIGNAL);
    EXPECT_TRUE(exchange(port, { "GET /health HTTP/1.1\r\n\r\n" }).startsWith("HTTP/1.1 200 OK"));
    ::send(stalled, "\r\n", 2, MSG_NOSIGNAL);
    EXPECT_TRUE(readToEnd(stalled).startsWith("HTTP/1.1 200 OK"));
    ::close(stalled);
}

TEST_F(LoopbackHTTPServerTests, RidesOutAFloodThatExhaustsDescriptors)
{
    rlimit original {};
    ::getrlimit(RLIMIT_NOFILE, &original);
    // The limit is set 20 above the descriptors open now. Client sockets and accepted sockets both
    // belong to this process, so 40 connections exhaust it; clients that fail to connect are left
    // out.
    const auto open = QDir(QStringLiteral("/proc/self/fd")).count();
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(open + 20);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    // Clients that connect and never send: the server runs out of descriptors to accept with.
    std::vector<int> clients;
    for (int index = 0; index < 40; ++index) {
        const int client = connectedSocket(port);
        if (client >= 0)
            clients.push_back(client);
    }
    // While the backlog cannot be accepted, the reading thread must pause rather than spin.
    const auto cpuNow = [] {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        // User plus system CPU time, in milliseconds.
        return usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000
            + usage.ru_stime.tv_usec / 1000;
    };
    const auto cpuBefore = cpuNow();
    std::this_thread::sleep_for(500ms);
    // Under 250 ms of CPU in 500 ms of waiting shows the reading thread was not looping on failed
    // accepts.
    EXPECT_LT(cpuNow() - cpuBefore, 250) << "milliseconds of CPU in half a second of waiting";

    for (int client : clients)
        ::close(client);
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_TRUE(exchange(port, { "GET /health HTTP/1.1\r\n\r\n" }).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(LoopbackHTTPServerTests, ClosesARequestThatGrowsPastTheCap)
{
    // No Content-Length and no blank line: only the size cap ends it.
    const QByteArray header = "GET /health HTTP/1.1\r\nX: ";
    // Neither Content-Length nor a blank line ever comes. Chunks of 1 MiB are added while the
    // total sent is at most maximumRequestSize, so the filler always ends up strictly larger than
    // the cap.
    std::vector<QByteArray> segments { header };
    const QByteArray filler(1024 * 1024, 'a');
    for (qsizetype sent = 0; sent <= HTTPParser::maximumRequestSize; sent += filler.size())
        segments.push_back(filler);
    EXPECT_EQ(exchange(port, segments), QByteArray());
}

TEST_F(LoopbackHTTPServerTests, RefusesPeersOfAnotherUser)
{
    // Running curl as another user needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    // -o /dev/null discards the body and -w prints only the status code; 120000 / 2000 gives a
    // time limit of 60 seconds.
    const QStringList request { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
        QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
        QString::number(hangCeilingMilliseconds / 2000), url(QStringLiteral("/health")) };
    // setpriv runs curl with another real and effective user and group, and with no supplementary
    // groups.
    const auto other = runTool(QStringLiteral("setpriv"),
        QStringList { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("curl") }
            + request);
    // curl prints "000" as the code when no reply arrived.
    EXPECT_EQ(other.output, "000") << "no reply for another user";
    // Closed at once, before the request was read: curl sees an empty reply or a reset.
    EXPECT_TRUE(other.exitCode == 52 || other.exitCode == 56) << other.exitCode << other.errors.constData();

    const auto own = runTool(QStringLiteral("curl"), request);
    EXPECT_EQ(own.output, "200");
}

TEST_F(LoopbackHTTPServerTests, AHandlerThatFailsIsAnsweredWith500)
{
    // A handler that throws and one whose promise is destroyed without a result must both produce
    // a 500 error reply rather than silence.
    server.registerRoute(QStringLiteral("GET"), QStringLiteral("/throws"),
        [](const BridgeRequest&) -> BridgeResponse { throw std::runtime_error("broken"); });
    server.registerRoute(QStringLiteral("GET"), QStringLiteral("/abandoned"),
        LoopbackHTTPServer::Handler([](const BridgeRequest&) { return QPromise<BridgeResponse>().future(); }));
    for (const QByteArray& path : { QByteArray("/throws"), QByteArray("/abandoned") }) {
        const auto reply = exchange(port, { "GET " + path + " HTTP/1.1\r\n\r\n" });
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 500 Internal Server Error")) << reply.constData();
        EXPECT_EQ(bodyOf(reply)["ok"], false);
    }
}

} // namespace
