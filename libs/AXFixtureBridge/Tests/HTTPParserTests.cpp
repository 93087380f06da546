/*
 * Checks HTTPParser, which reads raw request bytes into a method, a path, a query map and a body.
 * feed() is given the bytes received so far and answers complete, needMore or malformed;
 * takeRequest() then hands over the request. parse() handles a whole buffer in one call and gives
 * an empty optional on failure, and decimalInteger() reads the Content-Length value. The tests
 * cover request-line shapes, Content-Length rules, query decoding, every split point of a request,
 * and integer edge cases.
 */
#include "HTTPParser.h"

#include <gtest/gtest.h>

using namespace AXFixtureBridge;
using Status = HTTPParser::Status;

namespace {

// One table row; method, path and body are checked only when the status is complete, so the other
// rows leave them empty.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    Status status;
    QString method = {};
    QString path = {};
    QByteArray body = {};
};

TEST(HTTPParserTests, ReadsOrRefusesEachRequestShape)
{
    // The rows fix these rules. The method is upper-cased, runs of spaces collapse and the version
    // is optional, but a one-word line is malformed. The Content-Length name matches in any case,
    // and its value may carry surrounding spaces and tabs and a leading plus. A non-numeric value
    // counts as 0, an empty value is skipped and a later header overrides an earlier one. A
    // negative, overflowing or over-the-cap length is malformed, and bytes past the length are not
    // part of the body.
    const ParseCase cases[] = {
        { "plain GET", "GET /health HTTP/1.1\r\n\r\n", Status::complete, "GET", "/health" },
        { "lower-case method", "get /health HTTP/1.1\r\n\r\n", Status::complete, "GET", "/health" },
        { "runs of spaces", "POST   /copy    HTTP/1.1\r\n\r\n", Status::complete, "POST", "/copy" },
        { "no version", "GET /health\r\n\r\n", Status::complete, "GET", "/health" },
        { "one piece", "GET\r\n\r\n", Status::malformed },
        { "no blank line yet", "GET /health HTTP/1.1\r\nHost: x\r\n", Status::needMore },
        { "body cut at length, extra ignored", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA",
            Status::complete, "POST", "/a", "hello" },
        { "body still short", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel", Status::needMore },
        { "length in any case, padded", "POST /a HTTP/1.1\r\ncOnTeNt-LeNgTh:\t  3 \r\n\r\nabc", Status::complete,
            "POST", "/a", "abc" },
        { "length with plus", "POST /a HTTP/1.1\r\nContent-Length: +2\r\n\r\nab", Status::complete, "POST", "/a",
            "ab" },
        { "length not a number counts as 0", "POST /a HTTP/1.1\r\nContent-Length: five\r\n\r\nabc", Status::complete,
            "POST", "/a", "" },
        { "later length wins", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nabc",
            Status::complete, "POST", "/a", "ab" },
        { "header without value skipped", "POST /a HTTP/1.1\r\nContent-Length:\r\n\r\nabc", Status::complete, "POST",
            "/a", "" },
        { "negative length", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Status::malformed },
        { "overflowing length", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", Status::malformed },
        { "length over the cap", "POST /a HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n", Status::malformed },
        { "header not UTF-8", "GET /h\xff HTTP/1.1\r\n\r\n", Status::malformed },
        { "target only question marks", "GET ??? HTTP/1.1\r\n\r\n", Status::malformed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser for each case, because a parser keeps its progress between calls to feed.
        HTTPParser parser;
        QByteArray buffer = c.bytes;
        ASSERT_EQ(parser.feed(buffer), c.status);
        if (c.status != Status::complete)
            continue;
        const auto request = parser.takeRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST(HTTPParserTests, ReadsQueryItems)
{
    // The rows show that a repeated key keeps its last value, that a key without '=' gets an empty
    // value, and that only the first '=' splits an item ("a=b=c"). Percent escapes are decoded
    // only when the result is valid UTF-8; otherwise, as with %zz or %FF, the raw text stays. '+'
    // stays '+', and empty items are dropped.
    const struct {
        const char* target;
        QString path;
        QMap<QString, QString> query;
    } cases[] = {
        { "/export?index=2&index=3", "/export", { { "index", "3" } } },
        { "/asset?name=a%2Fb.png&flag", "/asset", { { "name", "a/b.png" }, { "flag", "" } } },
        { "/asset?name=100%zz&ok=%C3%A9", "/asset", { { "name", "100%zz" }, { "ok", "\u00e9" } } },
        { "/asset?name=%FF", "/asset", { { "name", "%FF" } } }, // decodes to bytes that are not UTF-8
        { "/asset?a+b=c+d", "/asset", { { "a+b", "c+d" } } },
        { "/health", "/health", {} },
        { "/health?", "/health", {} },
        { "/health?&&=&==", "/health", {} },
        { "/health?=word&a=b=c", "/health", { { "word", "" }, { "a", "b=c" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each target is wrapped in a whole request line and read with the one-shot parse().
        const auto request = HTTPParser::parse(QByteArray("GET ") + c.target + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(request);
        EXPECT_EQ(request->path, c.path);
        EXPECT_EQ(request->query, c.query);
    }
}

TEST(HTTPParserTests, ReadsARequestArrivingInPieces)
{
    // A 10-byte body followed by "tail", which must never reach the body.
    const QByteArray whole = "POST /copy HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789tail";
    // Every split point, including ones inside the blank line and inside the body.
    for (qsizetype split = 1; split < whole.size(); ++split) {
        SCOPED_TRACE(split);
        HTTPParser parser;
        QByteArray buffer = whole.left(split);
        // The first feed sees only a prefix: needMore, unless the prefix already holds all ten
        // body bytes.
        const auto first = parser.feed(buffer);
        if (first == Status::complete) {
            // A complete result is allowed only once the split reaches the end of "0123456789",
            // that is, its start index plus 10.
            EXPECT_GE(split, whole.indexOf("0123456789") + 10);
            continue;
        }
        ASSERT_EQ(first, Status::needMore);
        // The rest is appended to the same buffer and fed to the same parser, so the progress it
        // kept must still produce the full body.
        buffer += whole.mid(split);
        ASSERT_EQ(parser.feed(buffer), Status::complete);
        EXPECT_EQ(parser.takeRequest().body, "0123456789");
    }
}

TEST(HTTPParserTests, ReadsDecimalIntegers)
{
    // Only an optional sign followed by digits is accepted; empty text, a lone sign or leading
    // space give nullopt, and 9223372036854775807 is the largest qint64, so adding one overflows
    // to nullopt.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = { { "3", 3 }, { "+3", 3 }, { "-3", -3 }, { "", std::nullopt }, { "-", std::nullopt },
        { "x", std::nullopt }, { " 3", std::nullopt }, { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", std::nullopt } };
    for (const auto& c : cases)
        EXPECT_EQ(HTTPParser::decimalInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

} // namespace
