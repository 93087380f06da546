/*
 * Tests PrivacyOutbox, a JSON file in a folder that holds a revision counter, pending client
 * envelopes keyed by installation, the latest client and a list of granted installations. Storing
 * stamps each client with the next revision and keeps only the newest per installation. Retiring
 * drops an installation's pending entry and empties the latest client's identifiers. Any damaged
 * field makes the whole file open empty, and the checks reopen the file to compare what is on disk
 * with the in-memory state.
 */
#include "JournalTestSupport.h"
#include "PrivacyOutbox.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

v1::Client client(const char* install, const char* user = "")
{
    // Carries a device and an advertising ID so the tests can see what store leaves out of what it
    // keeps.
    v1::Client message;
    message.set_install_id(install);
    message.set_user_id(user);
    message.mutable_device()->set_os_version("6.1.0");
    message.mutable_identifiers()->set_advertising_id("ad");
    return message;
}

nlohmann::json fileJson(const PrivacyOutbox& outbox)
{
    const QByteArray bytes = fileBytes(outbox.path);
    return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

class PrivacyOutboxTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Each call reads the file again, so comparing the result with an outbox's state checks what
    // was written.
    PrivacyOutbox open() { return PrivacyOutbox::open(folder.path()); }
};

} // namespace

TEST_F(PrivacyOutboxTest, StoreStampsRevisionsAndKeepsTheNewestPerInstallation)
{
    PrivacyOutbox outbox = open();
    outbox.store(client("b-install", "first"));
    auto json = fileJson(outbox);
    // The first store gives revision 1, and the same envelope is both the latest and b-install's
    // pending entry.
    EXPECT_EQ(json["revision"], 1);
    EXPECT_EQ(json["latest"], json["pending"]["b-install"]);
    EXPECT_EQ(json["granted"], nlohmann::json::array());
    EXPECT_EQ(modeOf(outbox.path), 0600);

    // These stores take revisions 2 and 3; the second b-install client replaces the first, and
    // pending lists a-install before b-install even though a-install was stored last.
    outbox.store(client("b-install", "second"));
    outbox.store(client("a-install"));
    const auto pending = outbox.pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].install_id(), "a-install");
    EXPECT_EQ(pending[1].user_id(), "second");
    EXPECT_EQ(pending[1].identifiers().revision(), 2);
    for (const v1::Client& stored : pending) {
        EXPECT_TRUE(stored.identity_update());
        EXPECT_FALSE(stored.has_device());
    }
    EXPECT_EQ(outbox.latestClient()->identifiers().revision(), 3);

    // What is on disk opens as the same state.
    EXPECT_EQ(open().state, outbox.state);
}

TEST_F(PrivacyOutboxTest, RetireDropsPendingAndStripsTheLatestIdentifiers)
{
    PrivacyOutbox outbox = open();
    outbox.store(client("old"));
    outbox.store(client("new"));
    outbox.state.granted.insert("new");

    outbox.retire(client("old"));
    EXPECT_EQ(outbox.state.pending.count("old"), 0u);
    // Retiring "old" leaves the latest, revision 2 from "new", untouched.
    EXPECT_EQ(outbox.latestClient()->identifiers().revision(), 2) << "another installation's latest stays";

    outbox.retire(client("new"));
    EXPECT_TRUE(outbox.state.pending.empty());
    const auto latest = outbox.latestClient();
    ASSERT_TRUE(latest);
    EXPECT_TRUE(latest->has_identifiers());
    EXPECT_EQ(latest->identifiers().ByteSizeLong(), 0u);
    EXPECT_EQ(latest->install_id(), "new");

    // The file is overwritten with other bytes, so reopening can only match if this retire wrote
    // it again; granted still holds "new" because retire does not clear it.
    writeBytes(outbox.path, "stale");
    outbox.retire(client("nothing pending"));
    EXPECT_EQ(open().state, outbox.state) << "the file is written even when nothing changed";
    EXPECT_EQ(fileJson(outbox)["granted"], nlohmann::json::array({ "new" }));
}

TEST_F(PrivacyOutboxTest, DamagedFilesOpenEmpty)
{
    const QByteArray valid = QByteArray("\x22\x01x", 3).toBase64();
    struct Case {
        QByteArray file;
        std::int64_t revision; // the next store gives revision + 1
        bool empty;
    };
    // Any bad field also resets the revision to 0, even when the file names one; the int64 maximum
    // opens as 0, so the next store gives 1 instead of overflowing.
    const Case cases[] = {
        { R"({"revision": 7})", 7, true },
        { "{not json", 0, true },
        { R"({"revision": "7"})", 0, true },
        { R"({"revision": -3})", 0, true },
        { R"({"revision": 9223372036854775807})", 0, true },
        { R"({"revision": 2, "latest": "@@@"})", 0, true },
        { R"({"revision": 2, "pending": {"a": "bad base64!"}})", 0, true },
        { R"({"revision": 2, "granted": "a"})", 0, true },
        { R"({"revision": 2, "pending": {"a": ")" + valid + R"("}, "granted": ["a"]})", 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeBytes(folder.path() + "/privacy.json", c.file);
        PrivacyOutbox outbox = open();
        EXPECT_EQ(outbox.state.revision, c.revision);
        EXPECT_EQ(outbox.state.pending.empty() && outbox.state.granted.empty() && !outbox.state.latest, c.empty);
        outbox.store(client("z"));
        EXPECT_EQ(outbox.state.revision, c.revision + 1);
    }

    // A stored envelope that does not decode is skipped, and kept.
    writeBytes(folder.path() + "/privacy.json",
        R"({"pending": {"a": ")" + QByteArray("\xff\xff").toBase64() + R"("}, "latest": ")"
            + QByteArray("\xff\xff").toBase64() + R"("})");
    // These envelopes are valid base64 but not valid clients: pending() and latestClient() skip
    // them, while the raw pending entry stays in the state.
    PrivacyOutbox outbox = open();
    EXPECT_TRUE(outbox.pending().empty());
    EXPECT_FALSE(outbox.latestClient());
    EXPECT_EQ(outbox.state.pending.size(), 1u);
}
