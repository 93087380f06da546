// The account object on the user's keyring, whose items other processes change between two
// refreshes. scripts/test provides the keyring in a private D-Bus session.
#include "HalcyraCoreTesting.h"

#include "FixtureAppOpener.h"
#include "FixturePasskeys.h"
#include "KeychainSessionStore.h"
#include "MemorySyncedCredentialStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

const HalcyraAccount accountA { QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
    QStringLiteral("ada@example.com"), std::nullopt, false };
const HalcyraAccount accountB { QUuid(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
    QStringLiteral("bo@example.com"), std::nullopt, false };

class HalcyraKeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through scripts/test";
        // The service answers every account request with the account of the token it gets.
        backend->answer(QStringLiteral("snapshot"), [this] {
            return HalcyraSnapshot {
                backend->arguments(QStringLiteral("snapshot")).last() == QStringLiteral("token-b") ? accountB : accountA
            };
        });
        backend->answer(QStringLiteral("signInMethods"), [] { return HalcyraSignInMethods {}; });
        backend->answer(QStringLiteral("issueSyncedCredential"), [] {
            return HalcyraIssuedCredential { QStringLiteral("c1"), QStringLiteral("synced") };
        });
        halcyra = std::make_unique<Halcyra>(HalcyraConfiguration {}, backend, sessions,
            std::make_shared<MemorySyncedCredentialStore>(), std::make_shared<FixturePasskeys>(),
            std::make_shared<FixtureAppOpener>(), Platform::UserDefaults(folder.filePath(QStringLiteral("d.ini"))));
    }
    void TearDown() override
    {
        settleUntilDone([this] { return !halcyra || !halcyra->hasRunningTasks(); });
        if (halcyra)
            EXPECT_FALSE(halcyra->hasRunningTasks());
        QProcess::execute(
            QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("access-group"), group });
    }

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
    std::shared_ptr<KeychainSessionStore> sessions = std::make_shared<KeychainSessionStore>(group);
    std::unique_ptr<Halcyra> halcyra;
};

TEST_F(HalcyraKeyringTest, SessionClearedByAnotherToolEndsSignedOutWithTheMarker)
{
    sessions->save(StoredSession { QStringLiteral("token-a"), accountA });
    refresh();
    ASSERT_EQ(halcyra->phase(), Halcyra::Phase::signedIn);

    ASSERT_EQ(QProcess::execute(QStringLiteral("secret-tool"),
                  { QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("com.vexlo.halcyra.session"),
                      QStringLiteral("account"), QStringLiteral("device"), QStringLiteral("access-group"), group }),
        0);
    refresh();

    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::signedOut);
    EXPECT_EQ(halcyra->account(), std::nullopt);
    EXPECT_TRUE(sessions->isMarkedSignedOut());
}

TEST_F(HalcyraKeyringTest, SessionWrittenByAnotherProcessIsAdopted)
{
    sessions->save(StoredSession { QStringLiteral("token-a"), accountA });
    refresh();
    ASSERT_EQ(halcyra->account(), accountA);

    ASSERT_EQ(QProcess::execute(QStringLiteral(HALCYRA_SESSION_WRITER),
                  { group, QStringLiteral("token-b"), accountB.id.toString(QUuid::WithoutBraces), accountB.email }),
        0);
    refresh();

    EXPECT_EQ(halcyra->phase(), Halcyra::Phase::signedIn);
    EXPECT_EQ(halcyra->account(), accountB);
    EXPECT_EQ(halcyra->credentials().token(), QStringLiteral("token-b"));
    EXPECT_FALSE(sessions->isMarkedSignedOut());
}

} // namespace
