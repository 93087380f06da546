/*
 * Tests the session stores: the keychain-backed store over both a memory keychain and the desktop
 * Secret Service keyring, and the in-memory store, against one shared set of add, save and remove
 * rules. Further tests pin the signed-out marker, how unreadable or refused items are handled, the
 * exact item layout and attributes in the keyring, and the lock that guards keyring writes across
 * processes, checked with two helper processes.
 */
#include "HalcyraKeychainTesting.h"
#include "HalcyraTestCeiling.h"
#include "KeychainSessionStore.h"
#include "MemorySessionStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

using namespace HalcyraKit;

namespace {

// The id and name are fixed, so two sessions made here differ only by token and email.
StoredSession session(const char* token, const char* email = "ada@example.com")
{
    HalcyraAccount account;
    account.id = QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    account.email = QString::fromUtf8(email);
    account.name = QStringLiteral("Ada");
    return { QString::fromUtf8(token), account };
}

// What every session store does with the session, from an empty store: add never replaces,
// save does, and removal by token spares another token's session.
void expectSessionSemantics(HalcyraSessionStoring& sessions)
{
    EXPECT_EQ(sessions.load(), std::nullopt);
    EXPECT_TRUE(sessions.add(session("first")));
    // The refused second add must leave the first session in place.
    EXPECT_FALSE(sessions.add(session("second")));
    EXPECT_EQ(sessions.load(), session("first"));

    sessions.save(session("second", "grace@example.com"));
    EXPECT_EQ(sessions.load(), session("second", "grace@example.com"));

    // Removing by a token that isn't stored changes nothing.
    sessions.removeIfToken(QStringLiteral("first"));
    EXPECT_EQ(sessions.load(), session("second", "grace@example.com"));
    sessions.removeIfToken(QStringLiteral("second"));
    EXPECT_EQ(sessions.load(), std::nullopt);

    // remove() clears the session whatever its token is.
    sessions.save(session("third"));
    sessions.remove();
    EXPECT_EQ(sessions.load(), std::nullopt);
}

// Runs once per keychain kind; group and keychain come from KeychainTest.
class KeychainSessionStoreTests : public KeychainTest {
protected:
    KeychainSessionStore store() const { return KeychainSessionStore(group, keychain); }
    // A raw item under the session service, so tests can read or plant bytes without going through
    // the store.
    HalcyraKeychainItem item(const char* account) const
    {
        return { QStringLiteral("com.vexlo.halcyra.session"), QString::fromUtf8(account), group, false, keychain };
    }
};

TEST_P(KeychainSessionStoreTests, SessionIsWrittenReplacedAndRemovedByToken)
{
    KeychainSessionStore sessions = store();
    expectSessionSemantics(sessions);
}

TEST_P(KeychainSessionStoreTests, SignedOutMarkerIsOneItemAndClearingIsAlwaysDone)
{
    KeychainSessionStore sessions = store();
    // markSignedOut reports whether the asked state now holds, so setting twice and clearing when
    // nothing is set both return true.
    EXPECT_TRUE(sessions.markSignedOut(false)) << "no marker is already the asked state";
    EXPECT_FALSE(sessions.isMarkedSignedOut());
    EXPECT_TRUE(sessions.markSignedOut(true));
    EXPECT_TRUE(sessions.markSignedOut(true));
    EXPECT_TRUE(sessions.isMarkedSignedOut());
    EXPECT_EQ(item("signed-out").load(), QByteArray("1"));
    EXPECT_TRUE(sessions.markSignedOut(false));
    EXPECT_FALSE(sessions.isMarkedSignedOut());
    EXPECT_FALSE(item("signed-out").exists());
}

TEST_P(KeychainSessionStoreTests, UndecodableSessionReadsAsNoneAndIsLeftInPlace)
{
    // Malformed JSON, a missing account, a missing id and a token of the wrong type must each load
    // as no session and leave the stored bytes untouched.
    const QByteArray cases[] = {
        "not json",
        R"({"token":"t"})",
        R"({"token":"t","account":{"email":"ada@example.com"}})",
        R"({"token":7,"account":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":"a@example.com"}})",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_EQ(item("device").save(bytes, std::nullopt, KeychainAccessibility::afterFirstUnlockThisDeviceOnly),
            KeychainStatusCode::success);
        EXPECT_EQ(store().load(), std::nullopt);
        EXPECT_EQ(item("device").load(), bytes);
    }
}

// The same tests run over the memory keychain and over the real keyring.
INSTANTIATE_TEST_SUITE_P(Keychains, KeychainSessionStoreTests,
    testing::Values(KeychainKind::memory, KeychainKind::secretService), keychainKindName);

class KeychainSessionStoreMemoryTests : public testing::Test {
protected:
    // Sharing the memory keychain with the store lets the tests inspect the raw items it writes.
    std::shared_ptr<MemoryKeychain> memory = std::make_shared<MemoryKeychain>();
    KeychainSessionStore sessions { QStringLiteral("group"), memory };
    static KeychainItemKey key(const char* account)
    {
        return { QStringLiteral("com.vexlo.halcyra.session"), QString::fromUtf8(account), QStringLiteral("group"),
            false };
    }
};

TEST_F(KeychainSessionStoreMemoryTests, ItemsAreLocalWithTheSharedFormat)
{
    sessions.save(session("token"));
    sessions.markSignedOut(true);
    const auto device = memory->item(key("device"));
    ASSERT_TRUE(device);
    // The device item carries the token's fingerprint beside the JSON, whose id is in upper case.
    EXPECT_EQ(device->fingerprint, HalcyraKeychainItem::fingerprint(QStringLiteral("token")));
    EXPECT_EQ(device->accessibility, KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(nlohmann::json::parse(device->data.toStdString()),
        nlohmann::json::parse(R"({"token":"token","account":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "email":"ada@example.com","name":"Ada","test":false}})"));
    EXPECT_EQ(memory->item(key("signed-out")),
        (MemoryKeychain::Item { "1", std::nullopt, KeychainAccessibility::afterFirstUnlockThisDeviceOnly }));
    // Only the device and signed-out items remain, so no lock item is left behind after the
    // writes.
    EXPECT_EQ(memory->count(), 2u);
}

TEST_F(KeychainSessionStoreMemoryTests, RefusedWritesCarryTheSignedStatus)
{
    sessions.save(session("kept"));
    memory->setFailures(KeychainStatusCode::interactionNotAllowed, KeychainStatusCode::interactionNotAllowed);
    const HalcyraError expected(
        QStringLiteral("keychain"), QStringLiteral("The sign-in couldn\u2019t be saved on this device (-25308)."));
    for (const bool viaAdd : { false, true }) {
        try {
            // The void cast gives both branches the same type and discards add's result; either
            // path must throw.
            viaAdd ? void(sessions.add(session("new"))) : sessions.save(session("new"));
            ADD_FAILURE() << "a refused write must throw";
        } catch (const HalcyraError& error) {
            EXPECT_EQ(error, expected);
        }
    }
    // After the failures, load reads as none and setting or clearing the marker both report false.
    EXPECT_EQ(sessions.load(), std::nullopt) << "a locked keyring reads as no session";
    EXPECT_FALSE(sessions.markSignedOut(true));
    EXPECT_FALSE(sessions.markSignedOut(false));
    // The message embeds the raw status number, as unsaved(-4) shows.
    EXPECT_EQ(KeychainSessionStore::unsaved(-4).message(),
        QStringLiteral("The sign-in couldn\u2019t be saved on this device (-4)."));

    memory->setFailures(std::nullopt, std::nullopt);
    // The refused writes left the earlier session intact.
    EXPECT_EQ(sessions.load(), session("kept"));
}

TEST(MemorySessionStoreTests, BehavesAsTheKeychainStoreDoes)
{
    MemorySessionStore sessions;
    expectSessionSemantics(sessions);
    EXPECT_TRUE(sessions.markSignedOut(true));
    EXPECT_TRUE(sessions.markSignedOut(true));
    EXPECT_TRUE(sessions.isMarkedSignedOut());
    EXPECT_EQ(MemorySessionStore(session("kept")).load(), session("kept"));
}

TEST(MemorySessionStoreTests, FailingMarkerRefusesOnlySetting)
{
    for (const bool markedAtStart : { false, true }) {
        // The third argument makes setting the marker fail. Setting keeps the starting state,
        // while clearing still succeeds.
        MemorySessionStore sessions(std::nullopt, markedAtStart, true);
        EXPECT_FALSE(sessions.markSignedOut(true));
        EXPECT_EQ(sessions.isMarkedSignedOut(), markedAtStart);
        EXPECT_TRUE(sessions.markSignedOut(false));
        EXPECT_FALSE(sessions.isMarkedSignedOut());
    }
}

// The keyring's view, as the maker's other apps and the user's keyring tools see it.
class SecretServiceSessionStoreTests : public KeychainTest { };

TEST_P(SecretServiceSessionStoreTests, KeyringListsTheThreeItemsWithTheirAttributes)
{
    KeychainSessionStore sessions(group);
    sessions.save(session("token"));
    ASSERT_TRUE(sessions.markSignedOut(true));
    // Holding a lease adds a third item, "lock", beside the device and signed-out items.
    const HalcyraSessionLease lease = sessions.lock().result();
    ASSERT_TRUE(lease.holder);

    // Each item as `secret-tool search` lists it: the item lines on standard output (the
    // secret among them, which the test never prints) and its attributes on standard error.
    const auto listed = [&](const QStringList& attributes) {
        QProcess search;
        search.start(QStringLiteral("secret-tool"),
            QStringList { QStringLiteral("search"), QStringLiteral("--all") } + attributes);
        EXPECT_TRUE(search.waitForFinished(HalcyraTesting::hangCeilingMilliseconds));
        std::map<QString, QString> found;
        int count = 0;
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            // Each listed item begins with a line that starts with '['.
            count += line.startsWith('[');
            // "schema = " is 9 characters, so mid(9) keeps only the value.
            if (line.startsWith("schema = "))
                found[QStringLiteral("xdg:schema")] = QString::fromUtf8(line.mid(9));
        }
        for (const QByteArray& line : search.readAllStandardError().split('\n')) {
            // "attribute." is 10 characters. In "attribute.account = lock" the key is "account"
            // and the value is what follows " = ".
            if (line.startsWith("attribute."))
                found[QString::fromUtf8(line.mid(10, line.indexOf(" = ") - 10))]
                    = QString::fromUtf8(line.mid(line.indexOf(" = ") + 3));
        }
        return std::pair(count, found);
    };
    EXPECT_EQ(listed({ QStringLiteral("access-group"), group }).first, 3);
    std::map<QString, std::map<QString, QString>> items;
    for (const char* account : { "device", "signed-out", "lock" }) {
        const auto [count, attributes]
            = listed({ QStringLiteral("access-group"), group, QStringLiteral("account"), QString::fromUtf8(account) });
        EXPECT_EQ(count, 1) << account;
        items[QString::fromUtf8(account)] = attributes;
    }

    const auto expected = [&](const char* account, std::optional<QByteArray> fingerprint) {
        std::map<QString, QString> attributes { { QStringLiteral("xdg:schema"),
                                                    QStringLiteral("com.vexlo.halcyra.KeychainItem") },
            { QStringLiteral("service"), QStringLiteral("com.vexlo.halcyra.session") },
            { QStringLiteral("account"), QString::fromUtf8(account) }, { QStringLiteral("access-group"), group },
            { QStringLiteral("synchronizable"), QStringLiteral("0") },
            { QStringLiteral("accessibility"), QStringLiteral("afterFirstUnlockThisDeviceOnly") } };
        // Only items written with a fingerprint get a "generic" attribute holding its hex form;
        // the signed-out marker has none.
        if (fingerprint)
            attributes[QStringLiteral("generic")] = QString::fromLatin1(fingerprint->toHex());
        return attributes;
    };
    EXPECT_EQ(
        items[QStringLiteral("device")], expected("device", HalcyraKeychainItem::fingerprint(QStringLiteral("token"))));
    EXPECT_EQ(items[QStringLiteral("signed-out")], expected("signed-out", std::nullopt));
    // The lock item is fingerprinted with the lease holder, not with a token.
    EXPECT_EQ(items[QStringLiteral("lock")], expected("lock", HalcyraKeychainItem::fingerprint(*lease.holder)));

    // The lock file that every app of the maker takes around keyring writes.
    struct stat status { };
    const QString lockFile = SecretServiceKeychain::lockFilePath();
    // The path is checked only where XDG_RUNTIME_DIR is set.
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        EXPECT_EQ(lockFile.toStdString(),
            (qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/com.vexlo.halcyra.keychain.lock"))
                .toStdString());
    }
    ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &status), 0);
    // 0600: only the owner may read or write the lock file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Giving the lease back deletes the lock item.
    sessions.unlock(lease);
    EXPECT_FALSE(
        HalcyraKeychainItem({ QStringLiteral("com.vexlo.halcyra.session"), QStringLiteral("lock"), group }).exists());
}

// Two processes take the same lock in turns; their "enter"/"leave" lines must pair up.
TEST_P(SecretServiceSessionStoreTests, TwoProcessesNeverHoldTheLockTogether)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString journal = folder.filePath(QStringLiteral("holds"));
    constexpr int rounds = 15;
    QProcess contenders[2];
    for (QProcess& contender : contenders) {
        contender.setProcessChannelMode(QProcess::ForwardedChannels);
        // Each contender gets the group, the shared journal path and the round count.
        contender.start(QStringLiteral(HALCYRA_LOCK_CONTENDER), { group, journal, QString::number(rounds) });
    }
    for (QProcess& contender : contenders) {
        ASSERT_TRUE(contender.waitForFinished(120'000));
        ASSERT_EQ(contender.exitCode(), 0);
    }
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two processes × 15 rounds × an enter and a leave line = 60 lines.
    ASSERT_EQ(lines.size(), 2 * 2 * rounds);
    for (qsizetype index = 0; index < lines.size(); index += 2) {
        // The holder is everything after the first space. Each enter must be followed at once by
        // the same holder's leave, so no two holds ever interleave.
        const QString holder = lines[index].section(QLatin1Char(' '), 1);
        EXPECT_EQ(lines[index], QStringLiteral("enter ") + holder) << "line " << index;
        EXPECT_EQ(lines[index + 1], QStringLiteral("leave ") + holder) << "line " << index + 1;
    }
}

// Only the real keyring runs these tests, since they read it through secret-tool and other
// processes.
INSTANTIATE_TEST_SUITE_P(
    Keyring, SecretServiceSessionStoreTests, testing::Values(KeychainKind::secretService), keychainKindName);

} // namespace
