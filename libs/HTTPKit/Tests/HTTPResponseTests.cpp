/*
 * Tests readHTTPResponse, which turns a raw response head and raw body bytes into an HTTPResult
 * with no network involved. The tests cover status and header parsing, gzip decoding across
 * several members, the limit on the body before and after decoding, and peak memory while a gzip
 * bomb is refused. The gzip inputs come from HTTPTestServer's helpers, so both sides use the same
 * encoder.
 */
#include "HTTPResponse.h"
#include "HTTPTestServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace HTTPKit;

namespace {

using Headers = QList<std::pair<QString, QString>>;

const HTTPFailure* failureOf(const HTTPResult& result)
{
    // Null when the result is a response.
    return std::get_if<HTTPFailure>(&result);
}

} // namespace

TEST(HTTPResponse, ReadsStatusHeadersAndBody)
{
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray body;
        int status;
        Headers headers;
        std::optional<QByteArray> decoded;
    };
    const QByteArray gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
    const Headers gzipHeaders { { "content-encoding", "gzip" } };
    const QByteArray first = HTTPTestServer::gzip("first ");
    const QByteArray second = HTTPTestServer::gzip("second");
    // Only the last head counts, so the interim 100's header is gone. Lines with no colon or an
    // empty name are dropped. A head with no status code gives 0. A body that cannot be decoded
    // leaves the result a response whose body is nullopt: cut-short gzip, trailing zero bytes,
    // non-gzip data, an empty gzip body and unknown encodings such as "br" all do this.
    const Case cases[] = {
        { "plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", "hello", 200,
            { { "content-type", "text/plain" } }, "hello" },
        { "names lower-cased, both trimmed, repeats kept in order",
            "HTTP/1.1 404 Not Found\r\n X-Tag :  a b \r\nx-tag: c\r\nNoColon\r\n: no name\r\n\r\n", "", 404,
            { { "x-tag", "a b" }, { "x-tag", "c" } }, "" },
        { "an interim answer leaves nothing behind",
            "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/2 503\r\nX-Late: 2\r\n\r\n", "", 503,
            { { "x-late", "2" } }, "" },
        { "bare line feeds", "HTTP/1.0 201 Created\nA: 1\n\n", "x", 201, { { "a", "1" } }, "x" },
        { "no status code", "HTTP/1.1 OK\r\n\r\n", "", 0, {}, "" },
        { "identity", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n\r\n", "raw", 200,
            { { "content-encoding", "identity" } }, "raw" },
        { "gzip", gzipHead, first, 200, gzipHeaders, "first " },
        { "gzip in capitals", "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\n\r\n", first, 200,
            { { "content-encoding", "GZIP" } }, "first " },
        // Every member counts, not only the first one.
        { "two gzip members", gzipHead, first + second, 200, gzipHeaders, "first second" },
        { "an empty member between", gzipHead, first + HTTPTestServer::gzip("") + second, 200, gzipHeaders,
            "first second" },
        { "gzip cut short", gzipHead, first.left(first.size() - 3), 200, gzipHeaders, std::nullopt },
        { "second member cut short", gzipHead, first + second.left(12), 200, gzipHeaders, std::nullopt },
        { "padding after a member", gzipHead, first + QByteArray(4, '\0'), 200, gzipHeaders, std::nullopt },
        { "not gzip at all", gzipHead, "plain", 200, gzipHeaders, std::nullopt },
        { "empty gzip body", gzipHead, "", 200, gzipHeaders, std::nullopt },
        { "unknown encoding", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n\r\n", "x", 200,
            { { "content-encoding", "br" } }, std::nullopt },
    };
    for (const Case& c : cases) {
        const HTTPResult result = readHTTPResponse(c.head, c.body);
        const auto* response = std::get_if<HTTPResponse>(&result);
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_EQ(response->headers, c.headers) << c.name;
        // The optional is compared as a whole, so nullopt here means "not decodable", not an empty
        // body.
        EXPECT_EQ(response->body, c.decoded) << c.name;
    }
}

TEST(HTTPResponse, BodiesArePassedOnUpToTheLimitAndRefusedBeyond)
{
    // 100 KiB is 102400 bytes, the number the failure's description reports below.
    constexpr qsizetype limit = 100 * 1024;
    const QByteArray gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray body;
        bool refused;
    };
    // A raw body over the limit is refused even when its encoding cannot be read, so the raw size
    // is checked before decoding. The last case adds 51200 and 51201 inflated bytes across two
    // members, 102401 in all, one over the limit.
    const Case cases[] = {
        { "raw at the limit", "HTTP/1.1 200 OK\r\n\r\n", QByteArray(limit, 'a'), false },
        { "raw past the limit", "HTTP/1.1 200 OK\r\n\r\n", QByteArray(limit + 1, 'a'), true },
        { "raw past the limit, unread encoding", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n\r\n",
            QByteArray(limit + 1, 'a'), true },
        { "inflated to the limit", gzipHead, HTTPTestServer::gzip(QByteArray(limit, 'a')), false },
        { "inflated past the limit", gzipHead, HTTPTestServer::gzip(QByteArray(limit + 1, 'a')), true },
        { "members past the limit together", gzipHead,
            HTTPTestServer::gzip(QByteArray(limit / 2, 'a')) + HTTPTestServer::gzip(QByteArray(limit / 2 + 1, 'b')),
            true },
    };
    for (const Case& c : cases) {
        const HTTPResult result = readHTTPResponse(c.head, c.body, limit);
        if (!c.refused) {
            ASSERT_TRUE(std::holds_alternative<HTTPResponse>(result)) << c.name;
            // Every accepted case decodes to exactly the limit, which shows the limit is
            // inclusive.
            EXPECT_EQ(std::get<HTTPResponse>(result).body->size(), limit) << c.name;
            continue;
        }
        const HTTPFailure* failure = failureOf(result);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->reason, HTTPFailure::Reason::tooLarge) << c.name;
        EXPECT_EQ(failure->error.description, "the answer is larger than 102400 bytes") << c.name;
    }
}

TEST(HTTPResponse, AGzipBombIsRefusedWithinTheLimit)
{
    // A megabyte that inflates to a gigabyte. The reading runs in a child process, whose peak
    // memory is its own, and must stay near the 8 MiB limit.
    const QByteArray bomb = HTTPTestServer::gzipBomb(qint64(1) << 30);
    // The compressed bomb stays under 2 MiB while it inflates to 1 GiB.
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024);
    // The child gets a copy of the parent, so the rise in its peak memory measures the reading
    // alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before {};
        // ru_maxrss is a peak value, so the baseline taken before reading is subtracted
        // afterwards.
        getrusage(RUSAGE_SELF, &before);
        const HTTPResult result = readHTTPResponse("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n", bomb);
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        const bool refused = failureOf(result) && failureOf(result)->reason == HTTPFailure::Reason::tooLarge;
        // The code reads ru_maxrss in KiB, so 48 * 1024 is the 48 MiB ceiling.
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        // _exit ends the child without running atexit handlers or flushing stdio, so the child
        // does not repeat the parent's test teardown. The exit code is 1 if the bomb was not
        // refused, 2 if memory grew too far, and 0 otherwise.
        _exit(!refused ? 1 : grownKiB > 48 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Fails when the child died from a signal instead of exiting, for example on running out of
    // memory.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the bomb was not refused";
    EXPECT_NE(WEXITSTATUS(status), 2) << "reading the bomb took more than 48 MiB";
}
