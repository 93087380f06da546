#include "HTTPResponse.h"
#include "HTTPTestServer.h"

#include <gtest/gtest.h>

using namespace HTTPKit;

namespace {

using Headers = QList<std::pair<QString, QString>>;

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
    const Headers gzipHeaders {{"content-encoding", "gzip"}};
    const QByteArray first = HTTPTestServer::gzip("first ");
    const QByteArray second = HTTPTestServer::gzip("second");
    const Case cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", "hello", 200, {{"content-type", "text/plain"}}, "hello"},
        {"names lower-cased, both trimmed, repeats kept in order",
            "HTTP/1.1 404 Not Found\r\n X-Tag :  a b \r\nx-tag: c\r\nNoColon\r\n: no name\r\n\r\n", "", 404,
            {{"x-tag", "a b"}, {"x-tag", "c"}}, ""},
        {"an interim answer leaves nothing behind", "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/2 503\r\nX-Late: 2\r\n\r\n",
            "", 503, {{"x-late", "2"}}, ""},
        {"bare line feeds", "HTTP/1.0 201 Created\nA: 1\n\n", "x", 201, {{"a", "1"}}, "x"},
        {"no status code", "HTTP/1.1 OK\r\n\r\n", "", 0, {}, ""},
        {"identity", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n\r\n", "raw", 200, {{"content-encoding", "identity"}}, "raw"},
        {"gzip", gzipHead, first, 200, gzipHeaders, "first "},
        {"gzip in capitals", "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\n\r\n", first, 200, {{"content-encoding", "GZIP"}}, "first "},
        // Every member counts, not only the first one.
        {"two gzip members", gzipHead, first + second, 200, gzipHeaders, "first second"},
        {"an empty member between", gzipHead, first + HTTPTestServer::gzip("") + second, 200, gzipHeaders, "first second"},
        {"gzip cut short", gzipHead, first.left(first.size() - 3), 200, gzipHeaders, std::nullopt},
        {"second member cut short", gzipHead, first + second.left(12), 200, gzipHeaders, std::nullopt},
        {"padding after a member", gzipHead, first + QByteArray(4, '\0'), 200, gzipHeaders, std::nullopt},
        {"not gzip at all", gzipHead, "plain", 200, gzipHeaders, std::nullopt},
        {"empty gzip body", gzipHead, "", 200, gzipHeaders, std::nullopt},
        {"unknown encoding", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n\r\n", "x", 200, {{"content-encoding", "br"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const HTTPResult result = readHTTPResponse(c.head, c.body);
        const auto* response = std::get_if<HTTPResponse>(&result);
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_EQ(response->headers, c.headers) << c.name;
        EXPECT_EQ(response->body, c.decoded) << c.name;
    }
}
