/*
 * Tests the on-disk identity store and the session tracker. IdentityStore keeps an install
 * identifier, a remembered account and an app version as separate files in one folder, with the
 * folder and the identifier and account files owner-only. eraseEverything clears that folder
 * except for a few kept entries. Cases write raw bytes through the fixture and check what the
 * store reads back, makes or rewrites. The SessionTracker cases check the background timeout
 * boundaries and the UUIDv7 identifier of a new session.
 */
#include "DiagnosticsFiles.h"
#include "IdentityStore.h"
#include "JournalTestSupport.h"
#include "SessionTracker.h"
#include "UUIDv7.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowKit;

namespace {

class IdentityStoreTest : public ::testing::Test {
protected:
    // Members initialize in declaration order: the temporary tree, then the store folder two
    // levels under it (not created), then the store bound to that folder.
    QTemporaryDir temporary;
    QString directory = temporary.path() + "/Skerrow/corvia";
    IdentityStore store { directory };

    void put(const char* name, const QByteArray& bytes)
    {
        // Creates the folder on demand, since the fixture leaves it absent.
        QDir().mkpath(directory);
        writeBytes(store.filePath(name), bytes);
    }
};

// The lower-case version-4 form, with variant digit 8, 9, a or b, that a freshly made identifier
// must match.
const QRegularExpression lowerUuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

} // namespace

TEST_F(IdentityStoreTest, InstallIDIsKeptWhenValidAndReplacedOtherwise)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        std::optional<QString> kept; // none: a new identifier is made
    };
    // An upper-case identifier is kept in its own case, with only the trailing line feed dropped.
    // Braces, bytes that are not UTF-8, two lines or a plain word all count as invalid and are
    // replaced.
    const Case cases[] = {
        { "upper case with line feed", "0B7E8A52-61C3-4D6F-9A0E-5B2F8C1D3E4F\n",
            "0B7E8A52-61C3-4D6F-9A0E-5B2F8C1D3E4F" },
        { "lower case", "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f", "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f" },
        { "a word", "installation", std::nullopt },
        { "braces", "{0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f}", std::nullopt },
        { "not UTF-8", "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4\xff", std::nullopt },
        { "two identifiers", "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f\n0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f",
            std::nullopt },
        { "missing", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole temporary tree, store folder included, so each case starts empty and
        // creation must also make the folder.
        QDir(temporary.path()).removeRecursively();
        if (c.stored)
            put("install_id", *c.stored);
        EXPECT_EQ(store.existingInstallID(), c.kept);
        const auto loaded = store.loadOrCreateInstallID();
        // created is true exactly when the stored value was not kept.
        EXPECT_EQ(loaded.created, !c.kept);
        if (c.kept) {
            EXPECT_EQ(loaded.id, *c.kept);
            continue;
        }
        EXPECT_TRUE(lowerUuid.match(loaded.id).hasMatch()) << loaded.id.toStdString();
        // The new file holds the identifier alone, with no line feed.
        EXPECT_EQ(fileBytes(store.filePath("install_id")), loaded.id.toUtf8());
        EXPECT_EQ(modeOf(store.filePath("install_id")), 0600);
        EXPECT_EQ(modeOf(directory), 0700);
        // A second load reads back the file just written instead of making another identifier.
        EXPECT_EQ(store.loadOrCreateInstallID().id, loaded.id);
    }
}

TEST_F(IdentityStoreTest, InstallIDThatCannotBeWrittenThrows)
{
    QDir().mkpath(temporary.path() + "/Skerrow");
    // A plain file sits where the store folder belongs, so the folder cannot be made and loading
    // throws instead of returning an identifier.
    writeBytes(directory, "a file where the folder belongs");
    EXPECT_THROW(store.loadOrCreateInstallID(), DiagnosticsFiles::FileError);
}

TEST_F(IdentityStoreTest, RememberedAccountNeedsBothKeysAndAValidID)
{
    // An account needs a non-empty string id of at most 128 characters and a boolean isTest. An id
    // of 128 is accepted and 129 rejected; a numeric id, a string flag or non-JSON bytes give
    // none.
    const std::pair<QByteArray, std::optional<SkerrowAccount>> cases[] = {
        { R"({"id":"a1","isTest":true})", SkerrowAccount("a1", true) },
        { R"({"id":"a1"})", std::nullopt },
        { R"({"isTest":false})", std::nullopt },
        { R"({"id":"","isTest":false})", std::nullopt },
        { R"({"id":")" + QByteArray(128, 'x') + R"(","isTest":false})", SkerrowAccount(QString(128, 'x'), false) },
        { R"({"id":")" + QByteArray(129, 'x') + R"(","isTest":false})", std::nullopt },
        { R"({"id":7,"isTest":false})", std::nullopt },
        { R"({"id":"a1","isTest":"yes"})", std::nullopt },
        { "not json", std::nullopt },
    };
    for (const auto& [bytes, expected] : cases) {
        put("account.json", bytes);
        EXPECT_EQ(store.rememberedAccount(), expected) << bytes.toStdString();
    }

    store.remember(SkerrowAccount("5f0c2a0e", false));
    // Written as compact JSON, with id before isTest.
    EXPECT_EQ(fileBytes(store.filePath("account.json")), R"({"id":"5f0c2a0e","isTest":false})");
    EXPECT_EQ(modeOf(store.filePath("account.json")), 0600);
    // Forgetting the account deletes the file rather than writing an empty one.
    store.remember(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store.filePath("account.json")));
    store.remember(std::nullopt); // nothing there: nothing happens
    EXPECT_EQ(store.rememberedAccount(), std::nullopt);
}

TEST_F(IdentityStoreTest, VersionDetectsUpdates)
{
    EXPECT_EQ(store.storedVersion(), std::nullopt);
    store.storeVersion("2.4 (311)"); // the folder is missing: ignored
    QDir().mkpath(directory);
    store.storeVersion("2.4 (311)");
    EXPECT_EQ(store.storedVersion(), "2.4 (311)");
    // A stored version that is not UTF-8 reads as none.
    put("version", "2.4 \xff");
    EXPECT_EQ(store.storedVersion(), std::nullopt);
    store.storeVersion("2.4 (312)");
    // Storing replaces the file with the exact text, with no line feed added.
    EXPECT_EQ(fileBytes(store.filePath("version")), "2.4 (312)");
}

TEST_F(IdentityStoreTest, EraseSparesPreferencesPrivacyAndFeedback)
{
    IdentityStore missing { temporary.path() + "/absent" };
    // Erasing a folder that does not exist neither throws nor creates it.
    EXPECT_NO_THROW(missing.eraseEverything(false));
    EXPECT_FALSE(QFileInfo::exists(missing.directory));

    store.loadOrCreateInstallID();
    put("version", "2.4 (311)");
    put("account.json", "{}");
    put("preferences.json", "{}");
    put("privacy.json", "{}");
    put("config.json", "{}");
    QDir().mkpath(directory + "/feedback/report");
    QDir().mkpath(directory + "/queue/inner");
    const QString outside = temporary.path() + "/outside";
    QDir().mkpath(outside);
    writeBytes(outside + "/keep", "x");
    // A symbolic link to a folder outside the store, to check that erasing does not follow it.
    QFile::link(outside, directory + "/link");

    store.eraseEverything(true);
    // Hidden and System are included so that hidden entries and dangling links would also show up
    // as left over.
    QStringList left = QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    left.sort();
    // Everything else is removed: config.json, the queue tree, the version, account and install_id
    // files, and the link. With true, an empty consent-off marker is left.
    EXPECT_EQ(left, (QStringList { "consent-off", "feedback", "preferences.json", "privacy.json" }));
    EXPECT_EQ(fileBytes(store.filePath("consent-off")), QByteArray());
    EXPECT_TRUE(store.consentMarkerExists());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep")) << "a link is removed, not what it points to";
    EXPECT_TRUE(QFileInfo::exists(directory + "/feedback/report"));

    store.clearConsentMarker();
    EXPECT_FALSE(store.consentMarkerExists());
    // Clearing an absent marker again is allowed.
    store.clearConsentMarker();
    // install_id was erased, so loading makes a new one.
    EXPECT_TRUE(store.loadOrCreateInstallID().created);
}

TEST(SessionTracker, ExpiresAfterTheTimeoutInTheBackground)
{
    const QDateTime ten = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // Seconds between entering the background and returning, against the 1800 s timeout. 1799
    // keeps the session, 1800 or more expires it, and -60, a clock that went back, keeps it.
    const std::pair<int, bool> cases[] = { { 1799, false }, { 1800, true }, { 5000, true }, { -60, false } };
    for (const auto& [seconds, expires] : cases) {
        SessionTracker tracker(ten.addSecs(-60), std::chrono::seconds(1800));
        const QString first = tracker.current.id;
        tracker.current.recordEvent();
        tracker.enterBackground(ten);
        EXPECT_EQ(tracker.enterForeground(ten.addSecs(seconds)), expires) << seconds;
        EXPECT_FALSE(tracker.backgroundedAt);
        // A new session gets a new id and starts with no events; a kept session keeps its one
        // event.
        EXPECT_EQ(tracker.current.id != first, expires);
        EXPECT_EQ(tracker.current.eventCount, expires ? 0 : 1);
        if (expires) {
            // The new session's UUIDv7 carries the foreground moment as its timestamp.
            EXPECT_EQ(UUIDv7Kit::UUIDv7::timestamp(tracker.current.id), ten.addSecs(seconds));
        }
    }
    SessionTracker tracker(ten, std::chrono::seconds(1800));
    EXPECT_FALSE(tracker.enterForeground(ten.addDays(1))) << "no background moment: never expires";
}

TEST(SessionTracker, SessionCountsAndDuration)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    Session session = Session::start(start);
    EXPECT_EQ(session.recordEvent(), 1);
    EXPECT_EQ(session.recordEvent(), 2);
    EXPECT_EQ(session.eventCount, 2);
    // Duration is the elapsed milliseconds, clamped to 0 for a moment before the start.
    EXPECT_EQ(session.durationMilliseconds(start.addMSecs(1500)), 1500);
    EXPECT_EQ(session.durationMilliseconds(start.addSecs(-5)), 0);
    // The identifier is lower-case.
    EXPECT_EQ(session.id, session.id.toLower());
}
