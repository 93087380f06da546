/*
 * Checks how BridgeResponse turns a status and a JSON value into the exact bytes of an HTTP reply,
 * and how BridgeRequest looks up a value by key. The tests fix the wire format and the status
 * phrases, show that the ok and error builders write their own "ok" and "error" over the caller's
 * entries, and show that object keys come out sorted. They also show that non-finite numbers
 * become 0 with a report of where they were, that text which is not UTF-8 leaves the body empty,
 * and that lookups try the JSON body before the query.
 */
#include "BridgeRequest.h"
#include "BridgeResponse.h"

#include <gtest/gtest.h>

#include <limits>

using namespace AXFixtureBridge;
using nlohmann::json;

namespace {

// Shared non-finite inputs; the nested case uses the negated infinity to show that the sign makes
// no difference.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(BridgeResponseTests, WritesTheReplyBytes)
{
    const auto reply = BridgeResponse::error(QStringLiteral("no handler for GET /x"), 404);
    const QByteArray body = R"({"error":"no handler for GET /x","ok":false})";
    // Content-Length is taken from the expected body's own size, so the header always matches the
    // JSON text, and Connection: close always comes last before the blank line.
    EXPECT_EQ(reply.serialized(),
        "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);

    // A status with no known phrase is expected as "Status " followed by its number, as 418 shows.
    const std::pair<int, const char*> texts[] = { { 200, "OK" }, { 400, "Bad Request" }, { 404, "Not Found" },
        { 409, "Conflict" }, { 500, "Internal Server Error" }, { 418, "Status 418" } };
    for (const auto& [status, text] : texts)
        EXPECT_EQ((BridgeResponse { status, {}, {} }.statusText()), QString::fromLatin1(text));
}

TEST(BridgeResponseTests, BuildersSetOkAndErrorOverEntries)
{
    // The caller's "ok": false is replaced by true, and keys are sorted at every level: "a" before
    // "b", and inside "a", "y" before "z".
    EXPECT_EQ(BridgeResponse::ok({ { "ok", false }, { "b", 1 }, { "a", { { "z", 1 }, { "y", 2 } } } }).body,
        R"({"a":{"y":2,"z":1},"b":1,"ok":true})");
    // The error builder keeps the given status and the extra key "k", but its own message and
    // "ok": false replace the caller's "error" and "ok".
    const auto error
        = BridgeResponse::error(QStringLiteral("busy"), 409, { { "ok", true }, { "error", "x" }, { "k", 1 } });
    EXPECT_EQ(error.status, 409);
    EXPECT_EQ(error.body, R"({"error":"busy","k":1,"ok":false})");
}

TEST(BridgeResponseTests, ReplacesNonFiniteNumbersAndReportsWhere)
{
    // Names are padded to two digits (f00 to f24), so their text order matches their numeric order
    // and the first 20 in the report are f00 to f19.
    json many = json::object();
    for (int index = 0; index < 25; ++index)
        many[QStringLiteral("f%1").arg(index, 2, 10, QChar(u'0')).toStdString()] = infinity;
    json expectedMany = json::object();
    std::vector<std::string> firstTwenty;
    for (int index = 0; index < 25; ++index) {
        const auto key = QStringLiteral("f%1").arg(index, 2, 10, QChar(u'0')).toStdString();
        expectedMany[key] = 0;
        if (index < 20)
            firstTwenty.push_back(key);
    }
    // Only 20 names are listed while non_finite_count carries all 25, so the count can exceed the
    // list.
    expectedMany["non_finite_fields"] = firstTwenty;
    expectedMany["non_finite_count"] = 25;

    // Paths in the report use dots for object members and [index] for array elements, as in "a.b"
    // and "arr[2]"; a top-level array is still zeroed but has no object to carry a report.
    const struct {
        const char* name;
        json value;
        json expected;
    } cases[] = {
        { "finite value unchanged", { { "a", 1.5 } }, { { "a", 1.5 } } },
        { "one member", { { "a", nan }, { "b", 2 } },
            { { "a", 0 }, { "b", 2 }, { "non_finite_fields", { "a" } }, { "non_finite_count", 1 } } },
        { "25 members: the first 20 sorted, all counted", many, expectedMany },
        { "nested paths", { { "a", { { "b", -infinity } } }, { "arr", { 1, 2, nan } } },
            { { "a", { { "b", 0 } } }, { "arr", { 1, 2, 0 } }, { "non_finite_fields", { "a.b", "arr[2]" } },
                { "non_finite_count", 2 } } },
        { "top-level array gets no report", json::array({ nan, 1 }), json::array({ 0, 1 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 201 shows that json() keeps whatever status it is given.
        const auto reply = BridgeResponse::json(c.value, 201);
        EXPECT_EQ(reply.status, 201);
        EXPECT_EQ(json::parse(reply.body.toStdString()), c.expected);
        // Comparing the exact dump as well as the parsed value also fixes the byte layout:
        // compact, with keys sorted.
        EXPECT_EQ(reply.body.toStdString(), c.expected.dump());
        EXPECT_FALSE(reply.body.contains("null")) << "non-finite numbers become 0, not null";
    }
}

TEST(BridgeResponseTests, TextThatIsNotUTF8GivesAnEmptyBody)
{
    // A lone 0xff byte is not valid UTF-8, so encoding fails; the status survives and the body is
    // empty.
    const auto reply = BridgeResponse::json({ { "a", std::string("\xff") } }, 500);
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.body.isEmpty());
    EXPECT_TRUE(reply.serialized().contains("Content-Length: 0\r\n"));
}

TEST(BridgeResponseTests, RequestLookupsPreferTheBodyOverTheQuery)
{
    BridgeRequest request;
    // "both" appears in the query and in the body, so the answer shows which source wins.
    request.query = { { "yes", "yes" }, { "two", "2" }, { "one", "1" }, { "both", "query" }, { "t", "true" } };
    request.body = R"({"flag": true, "off": false, "s": "2", "n": 2.5, "i": 7, "both": "body", "arr": [1]})";
    // As the rows show, a string lookup writes true and false as "1" and "0", numbers as text and
    // arrays as compact JSON. A number lookup reads numeric strings and booleans as numbers. A
    // boolean lookup is true only for JSON true, "1" or "true", false for anything else that is
    // present, and nullopt only for a missing key.
    const struct {
        const char* key;
        std::optional<QString> string;
        std::optional<double> number;
        std::optional<bool> boolean;
    } cases[] = {
        { "flag", "1", 1.0, true },
        { "off", "0", 0.0, false },
        { "s", "2", 2.0, false },
        { "n", "2.5", 2.5, false },
        { "i", "7", 7.0, false },
        { "both", "body", std::nullopt, false },
        { "arr", "[1]", std::nullopt, false },
        { "yes", "yes", std::nullopt, false },
        { "two", "2", 2.0, false },
        { "one", "1", 1.0, true },
        { "t", "true", std::nullopt, true },
        { "missing", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(request.string(key), c.string);
        EXPECT_EQ(request.number(key), c.number);
        EXPECT_EQ(request.boolean(key), c.boolean);
    }

    // A body that is not a JSON object has no members; the query answers.
    for (const QByteArray& body : { QByteArray("[1,2]"), QByteArray("{broken"), QByteArray() }) {
        // A body that does not parse to a JSON object (an array, broken text or nothing at all)
        // gives no members, so "both" comes from the query.
        request.body = body;
        EXPECT_EQ(request.string(QStringLiteral("both")), QStringLiteral("query")) << body.constData();
    }
}

} // namespace
