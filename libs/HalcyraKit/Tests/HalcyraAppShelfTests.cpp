/*
 * Tests decoding HalcyraAppInfo from service replies, its device round trip, and how
 * HalcyraAppShelf splits a list. Service replies use snake_case keys and RFC 3339 text dates,
 * while device JSON uses camelCase keys and numeric dates. A shelf is built from the service's
 * list plus an optional bundle identifier to leave out. used() holds apps that have a last-used
 * time, newest first, with ties kept in list order. discover() holds apps without one, in list
 * order.
 */
#include "HalcyraAppShelf.h"
#include "HalcyraTestDecoding.h"

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// Builds times in UTC, so expected values do not depend on the machine's time zone.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The name is the id in upper case and the bundle identifier is com.example. plus the id, so
// exclusion tests can refer to an app through that identifier.
HalcyraAppInfo app(const char* id, std::optional<QDateTime> lastUsedAt = std::nullopt)
{
    HalcyraAppInfo info;
    info.id = QString::fromLatin1(id);
    info.name = info.id.toUpper();
    info.bundleId = QStringLiteral("com.example.") + info.id;
    info.lastUsedAt = lastUsedAt;
    return info;
}

// Reduces apps to their ids, so order checks compare plain string lists.
QStringList ids(const QList<HalcyraAppInfo>& apps)
{
    QStringList result;
    for (const HalcyraAppInfo& info : apps)
        result.append(info.id);
    return result;
}

} // namespace

TEST(HalcyraAppInfoTests, OnlyIdAndNameAreRequired)
{
    // Every member other than id and name keeps its default, and explicit nulls decode the same as
    // absent keys.
    HalcyraAppInfo minimal;
    minimal.id = QStringLiteral("corvia");
    minimal.name = QStringLiteral("Corvia");
    EXPECT_EQ(fromService<HalcyraAppInfo>(R"({"id": "corvia", "name": "Corvia"})"), minimal);
    EXPECT_EQ(fromService<HalcyraAppInfo>(R"({"id": "corvia", "name": "Corvia", "summary": null, "platforms": null,
        "category": null, "released": null, "bundle_id": null, "site_url": null, "first_used_at": null,
        "last_used_at": null})"),
        minimal);
    EXPECT_EQ(fromService<HalcyraAppInfo>(R"({"id": "corvia"})"), std::nullopt);
    EXPECT_EQ(fromService<HalcyraAppInfo>(R"({"name": "Corvia"})"), std::nullopt);
    EXPECT_EQ(fromService<HalcyraAppInfo>(R"({"id": null, "name": "Corvia"})"), std::nullopt);
}

TEST(HalcyraAppInfoTests, ServiceEntriesDecodeByTheRules)
{
    const auto full = fromService<HalcyraAppInfo>(R"({"id": "corvia", "name": "Corvia", "summary": "Photos.",
        "platforms": "Mac", "category": "Photography", "released": true, "bundle_id": "com.vexlo.corvia",
        "site_url": "https://corvia.app/about", "first_used_at": "2024-12-24T18:00:00.25+01:00",
        "last_used_at": "2025-03-01T09:30:15.999Z"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->summary, QStringLiteral("Photos."));
    EXPECT_EQ(full->platforms, QStringLiteral("Mac"));
    EXPECT_EQ(full->category, QStringLiteral("Photography"));
    EXPECT_TRUE(full->released);
    EXPECT_EQ(full->bundleId, QStringLiteral("com.vexlo.corvia"));
    EXPECT_EQ(full->siteUrl, QUrl(QStringLiteral("https://corvia.app/about")));
    // The offset is applied, so 18:00 at +01:00 is 17:00 UTC.
    EXPECT_EQ(full->firstUsedAt, utc(2024, 12, 24, 17));
    // Fractional seconds are dropped, not rounded: .999 still gives 15 seconds, and the .25 above
    // leaves no trace either.
    EXPECT_EQ(full->lastUsedAt, utc(2025, 3, 1, 9, 30, 15));

    // Each line is the tail of an entry {"id": "x", "name": "X", ...}: does it decode, and
    // does it keep a site URL?
    const struct {
        const char* tail;
        bool decodes;
        bool hasSite;
    } cases[] = {
        // A site address is lenient: empty or unparsable text is no address, not a failure.
        { R"("site_url": "")", true, false },
        { R"("site_url": "http://exa mple.com")", true, false },
        { R"("site_url": "http://[::1")", true, false },
        { R"("site_url": "https://example.com/a b")", true, true },
        // ...but it must be text, like every other member.
        { R"("site_url": 5)", false, false },
        { R"("site_url": {"href": "https://example.com"})", false, false },
        { R"("summary": 5)", false, false },
        { R"("platforms": ["Mac"])", false, false },
        { R"("released": "yes")", false, false },
        { R"("bundle_id": 1)", false, false },
        // Dates must be text in the internet format.
        { R"("last_used_at": 1740821415)", false, false },
        { R"("first_used_at": "2025-03-01")", false, false },
        { R"("last_used_at": "2025-03-01T09:30:15")", false, false },
        { R"("last_used_at": "yesterday")", false, false },
        // Keys that convert to no member are ignored.
        { R"("bundleID": 1, "siteURL": 2, "last_usedAt": 3)", true, false },
    };
    for (const auto& item : cases) {
        // Each tail is spliced into a complete object, for example {"id": "x", "name": "X",
        // "site_url": ""}.
        const std::string reply = std::string(R"({"id": "x", "name": "X", )") + item.tail + "}";
        const auto decoded = fromService<HalcyraAppInfo>(reply.c_str());
        EXPECT_EQ(decoded.has_value(), item.decodes) << item.tail;
        if (decoded) {
            EXPECT_EQ(decoded->siteUrl.has_value(), item.hasSite) << item.tail;
        }
    }
}

TEST(HalcyraAppInfoTests, AnUnreadableDateNamesTheTextAsReceived)
{
    try {
        // Calls the decoder directly rather than fromService, so the thrown DecodingError and its
        // message, which quotes the rejected text as received, can be inspected.
        HalcyraDecoder::service().decode<HalcyraAppInfo>(
            nlohmann::json::parse(R"({"id": "x", "name": "X", "last_used_at": "2025-03-01"})"));
        ADD_FAILURE() << "a bare date decoded";
    } catch (const Platform::DecodingError& error) {
        EXPECT_STREQ(error.what(), "Not an RFC 3339 time: 2025-03-01");
    }
}

TEST(HalcyraAppInfoTests, DeviceCodingRoundTrips)
{
    HalcyraAppInfo info = app("corvia", utc(2025, 3, 1, 9, 30, 15));
    info.summary = QStringLiteral("Photos.");
    info.released = true;
    info.siteUrl = QUrl(QStringLiteral("https://corvia.app/caf\u00E9"));
    info.firstUsedAt = utc(2024, 1, 2);
    const nlohmann::json json = info;
    // The device JSON stores the URL percent-encoded: the accented letter becomes its UTF-8 bytes,
    // %C3%A9.
    EXPECT_EQ(json["siteUrl"], "https://corvia.app/caf%C3%A9");
    EXPECT_EQ(json["bundleId"], "com.example.corvia");
    // Device dates are numbers, unlike the text dates the service sends.
    EXPECT_TRUE(json["lastUsedAt"].is_number());
    EXPECT_EQ(json.get<HalcyraAppInfo>(), info);

    // Absent optional members are left out, members with a default are written.
    const nlohmann::json minimal = app("x");
    EXPECT_FALSE(minimal.contains("siteUrl"));
    EXPECT_FALSE(minimal.contains("lastUsedAt"));
    EXPECT_EQ(minimal["summary"], "");
    EXPECT_EQ(minimal["released"], false);
}

TEST(HalcyraAppShelfTests, UsedAppsComeMostRecentFirstTheRestInListOrder)
{
    // C is the newest and A and E share an older time, so used is C, then A before E as listed. B
    // and D have no time and go to discover.
    const QList<HalcyraAppInfo> list { app("A", utc(2025, 5, 1)), app("B"), app("C", utc(2025, 5, 3)), app("D"),
        app("E", utc(2025, 5, 1)) };

    const HalcyraAppShelf shelf(list, std::nullopt);
    EXPECT_EQ(ids(shelf.used()), (QStringList { "C", "A", "E" }));
    EXPECT_EQ(ids(shelf.discover()), (QStringList { "B", "D" }));

    // Excluding C's identifier removes C from used. discover is unchanged, since C was never part
    // of it.
    const HalcyraAppShelf withoutC(list, QStringLiteral("com.example.C"));
    EXPECT_EQ(ids(withoutC.used()), (QStringList { "A", "E" }));
    EXPECT_EQ(ids(withoutC.discover()), (QStringList { "B", "D" }));

    // Ties keep the service's order in a list long enough for an unstable sort to show.
    QList<HalcyraAppInfo> many;
    QStringList expectedUsed[2];
    // Even indices get May 1 and odd indices May 2, so used must hold every odd id in list order,
    // then every even one.
    for (int i = 0; i < 40; ++i) {
        const QString id = QString::number(i);
        many.append(app(id.toLatin1().constData(), utc(2025, 5, 1 + i % 2)));
        expectedUsed[i % 2].append(id);
    }
    EXPECT_EQ(ids(HalcyraAppShelf(many, std::nullopt).used()), expectedUsed[1] + expectedUsed[0]);

    // An empty list gives two empty shelves, whatever is excluded.
    const HalcyraAppShelf empty({}, QStringLiteral("com.example.C"));
    EXPECT_TRUE(empty.used().isEmpty());
    EXPECT_TRUE(empty.discover().isEmpty());
}

TEST(HalcyraAppShelfTests, OnlyTheExcludedBundleIsDropped)
{
    // W has a last-used time but no bundle identifier.
    HalcyraAppInfo webOnly = app("W", utc(2025, 5, 2));
    webOnly.bundleId.reset();
    const QList<HalcyraAppInfo> list { app("A", utc(2025, 5, 1)), webOnly, app("B") };

    // Excluding A's identifier leaves W alone in used, because B has no time.
    EXPECT_EQ(ids(HalcyraAppShelf(list, QStringLiteral("com.example.A")).used()), (QStringList { "W" }));
    // An app without a bundle identifier stays even when excluding the empty identifier.
    EXPECT_EQ(ids(HalcyraAppShelf(list, QString()).used()), (QStringList { "W", "A" }));
    // Matching respects letter case: com.example.a does not exclude A, whose identifier is
    // com.example.A.
    EXPECT_EQ(ids(HalcyraAppShelf(list, QStringLiteral("com.example.a")).used()), (QStringList { "W", "A" }));
}
