// The account object on the user's keyring, whose items other processes change between two
// refreshes. scripts/test provides the keyring in a private D-Bus session.
#include "HalcyraCoreTesting.h"

#include "FixtureAppOpener.h"
#include "FixturePasskeys.h"
#include "KeychainSessionStore.h"
#include "KeychainSyncedCredentialStore.h"
#include "MemorySyncedCredentialStore.h"
#include "SilentKeyring.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// Fixed ids so that the session writer process and the scripted backend describe the same two
// accounts.
const HalcyraAccount accountA { QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
    QStringLiteral("ada@example.com"), std::nullopt, false };
const HalcyraAccount accountB { QUuid(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
    QStringLiteral("bo@example.com"), std::nullopt, false };

class HalcyraKeyringTest : public testing::Test {
protected:
    // Skipped without a session bus, before Halcyra is built; TearDown then finds halcyra null.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through scripts/test";
        // The service answers every account request with the account of the token it gets.
        backend->answer(QStringLiteral("snapshot"), [this] {
            // Picks the account by the token the latest snapshot call received: "token-b" gives
            // accountB, anything else accountA, so a refresh reports whoever the keyring's session
            // names.
            return HalcyraSnapshot {
                backend->arguments(QStringLiteral("snapshot")).last() == QStringLiteral("token-b") ? accountB : accountA
            };
        });
        backend->answer(QStringLiteral("signInMethods"), [] { return HalcyraSignInMethods {}; });
        backend->answer(QStringLiteral("issueSyncedCredential"), [] {
            return HalcyraIssuedCredential { QStringLiteral("c1"), QStringLiteral("synced") };
        });
        // Only the session store touches the keyring; synced credentials stay in memory, and
        // defaults go to a temporary folder that is dropped with the fixture.
        halcyra = std::make_unique<Halcyra>(HalcyraConfiguration {}, backend, sessions,
            std::make_shared<MemorySyncedCredentialStore>(), std::make_shared<FixturePasskeys>(),
            std::make_shared<FixtureAppOpener>(), Platform::UserDefaults(folder.filePath(QStringLiteral("d.ini"))));
    }
    void TearDown() override
    {
        // Waits for every task to finish before the keyring items are cleared, so that no task
        // writes to the group after the clear; a skipped test has no halcyra and passes at once.
        settleUntilDone([this] { return !halcyra || !halcyra->hasRunningTasks(); });
        if (halcyra)
            EXPECT_FALSE(halcyra->hasRunningTasks());
        QProcess::execute(
            QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("access-group"), group });
    }

    // Drives the event loop until the refresh task completes instead of co_awaiting it, and fails
    // the test if it never does.
    void refresh()
    {
        QCoro::Task<> refreshing = halcyra->refresh();
        // The keyring's lock is taken on a worker thread.
        ASSERT_TRUE(settleUntilDone([&] { return refreshing.isReady(); }));
    }

    const QString group = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir folder;
    std::shared_ptr<CoreJournal> journal = std::make_shared<CoreJournal>();
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(journal);
    // Built from the group alone, unlike the silent test below, which also passes the keychain to
    // use.
    std::shared_ptr<KeychainSessionStore> sessions = std::make_shared<KeychainSessionStore>(group);
    std::unique_ptr<Halcyra> halcyra;
};

TEST_F(HalcyraKeyringTest, SessionClearedByAnotherToolEndsSignedOutWithTheMarker)
{
    sessions->save(StoredSession { QStringLiteral("token-a"), accountA });
    refresh();
    ASSERT_EQ(halcyra->phase(), Halcyra::Phase::signedIn);

    // Deletes the session item from outside the process by its service, account and group
    // attributes; the exit code must be 0, or the test would check a refresh of an unchanged
    // keyring.
    ASSERT_EQ(QProcess::execute(QStringLiteral("secret-tool"),
                  { QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("com.vexlo.halcyra.session"),
                      QStringLiteral("account"), QStringLiteral("device"), QStringLiteral("access-group"), group }),
        0);
    refresh();

    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::signedOut);
    EXPECT_EQ(halcyra->account(), std::nullopt);
    // The outside deletion is treated as a sign-out: the store records the signed-out marker, not
    // just an absent item.
    EXPECT_TRUE(sessions->isMarkedSignedOut());
}

TEST_F(HalcyraKeyringTest, SessionWrittenByAnotherProcessIsAdopted)
{
    sessions->save(StoredSession { QStringLiteral("token-a"), accountA });
    refresh();
    ASSERT_EQ(halcyra->account(), accountA);

    // A separate executable writes a session for B into the same group, standing in for another
    // app on the device.
    ASSERT_EQ(QProcess::execute(QStringLiteral(HALCYRA_SESSION_WRITER),
                  { group, QStringLiteral("token-b"), accountB.id.toString(QUuid::WithoutBraces), accountB.email }),
        0);
    refresh();

    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::signedIn);
    EXPECT_EQ(halcyra->account(), accountB);
    // The adopted token is the one the next snapshot call sends, so the backend answers with B.
    EXPECT_EQ(halcyra->credentials().token(), QStringLiteral("token-b"));
    EXPECT_FALSE(sessions->isMarkedSignedOut());
}

// A keyring service that accepts every call and never answers, as a stuck daemon does.
class SilentKeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through scripts/test";
        // Starts the silent service; isReady must hold before any keychain call is timed.
        keyring = std::make_unique<SilentKeyring>(QStringLiteral(SILENT_SECRET_SERVICE));
        ASSERT_TRUE(keyring->isReady());
    }

    std::unique_ptr<SilentKeyring> keyring;
};

// Each call gives up on the answer that never comes after a short wait, and once one has, the
// calls after it answer at once. Only calls that each wait out the bus's own 25 seconds reach
// the ceiling.
TEST_F(SilentKeyringTest, OneCallWaitsAndTheNextOnesAnswerAtOnce)
{
    const std::shared_ptr<SecretServiceKeychain> keychain = keyring->keychain();
    const KeychainItemKey key { QStringLiteral("com.vexlo.halcyra.session"), QStringLiteral("device"),
        QStringLiteral("test.silent"), false };
    constexpr auto local = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    QElapsedTimer clock;
    clock.start();
    // The first read waits for an answer that never comes, then reports notAvailable with no data
    // and marks the keychain as not answering.
    const Keychain::Read first = keychain->read(key);
    EXPECT_EQ(first.status, KeychainStatusCode::notAvailable);
    EXPECT_EQ(first.data, std::nullopt);
    EXPECT_FALSE(keychain->answers());
    // Every later call, including writes, returns notAvailable without waiting for an answer.
    EXPECT_EQ(keychain->find(key), KeychainStatusCode::notAvailable);
    EXPECT_EQ(keychain->add(key, QByteArrayLiteral("1"), std::nullopt, local), KeychainStatusCode::notAvailable);
    EXPECT_EQ(keychain->update(key, QByteArrayLiteral("2"), std::nullopt), KeychainStatusCode::notAvailable);
    EXPECT_EQ(keychain->remove(key, std::nullopt), KeychainStatusCode::notAvailable);
    EXPECT_EQ(keychain->read(key).status, KeychainStatusCode::notAvailable);
    EXPECT_FALSE(keychain->answers());
    // Seven calls that each waited out 25 seconds would take about 175 seconds, far beyond this
    // minute.
    EXPECT_LT(clock.elapsed(), 60000);
    // Only the first call reached the service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->callsReceived() >= 1; }, 60000));
    // The count is read after the wait, so a call the service receives late is still counted.
    EXPECT_EQ(keyring->callsReceived(), 1);
}

// The account object on that keyring: start() returns before the keychain has said anything,
// the object then says the keychain does not answer, stays loading and asks the service nothing.
TEST_F(SilentKeyringTest, TheAccountStartsAtOnceAndSaysTheKeychainDoesNotAnswer)
{
    const QString group = QStringLiteral("test.silent");
    const std::shared_ptr<SecretServiceKeychain> keychain = keyring->keychain();
    QTemporaryDir folder;
    auto journal = std::make_shared<CoreJournal>();
    // Session store and synced credential store share the silent keychain, so both stores meet the
    // same unanswered service.
    auto halcyra = std::make_unique<Halcyra>(HalcyraConfiguration {}, std::make_shared<ScriptedBackend>(journal),
        std::make_shared<KeychainSessionStore>(group, keychain),
        std::make_shared<KeychainSyncedCredentialStore>(group, keychain), std::make_shared<FixturePasskeys>(),
        std::make_shared<FixtureAppOpener>(), Platform::UserDefaults(folder.filePath(QStringLiteral("d.ini"))));
    // start() returns before the keychain answers: still loading and not yet marked unresponsive.
    halcyra->start();
    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::loading);
    EXPECT_FALSE(halcyra->isKeychainUnresponsive());

    // Becomes true once the first keychain call gives up, and the phase stays loading, since no
    // session was read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return halcyra->isKeychainUnresponsive(); }, 60000));
    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::loading);
    // A refresh completes but cannot leave loading while the keychain does not answer.
    QCoro::Task<> refreshing = halcyra->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshing.isReady(); }, 60000));
    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::loading);
    EXPECT_TRUE(halcyra->isKeychainUnresponsive());
    // No backend call was made, because without a session read there is nothing to ask the
    // service.
    EXPECT_EQ(journal->entries, QStringList {});
    // Lets the remaining tasks end before halcyra is destroyed at the end of the scope.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !halcyra->hasRunningTasks(); }, 60000));
}

} // namespace
