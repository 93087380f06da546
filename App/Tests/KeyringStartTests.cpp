// Start-up over a keyring service that never answers (a stuck or locked keyring daemon): the
// first window must not wait for it.
#include "CorviaScenes.h"
#include "FixtureAppOpener.h"
#include "FixtureBackend.h"
#include "FixturePasskeys.h"
#include "Halcyra.h"
#include "HalcyraPane.h"
#include "HalcyraSettingsTab.h"
#include "KeychainSessionStore.h"
#include "KeychainSyncedCredentialStore.h"
#include "LibraryWindow.h"
#include "PhotoSettingsView.h"
#include "PhotoStore.h"
#include "ShellAccount.h"
#include "ShellFirstRun.h"
#include "ShellTestSupport.h"
#include "SilentKeyring.h"
#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

class NoFirstRun final : public ShellFirstRun {
public:
    bool isPending() override { return false; }
    QWidget* makeWindow(QObject*, const std::function<void(QWidget*)>&, std::function<void()>) override
    {
        return nullptr;
    }
};

// The library window shows while the account's keychain read waits; the account then says the
// keychain does not answer, and the settings' account page says so too. Before, start-up waited
// on six keychain calls of 25 seconds each; only such a wait reaches the ceiling.
TEST(KeyringStartTest, TheFirstWindowShowsWhileTheKeyringDoesNotAnswer)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session: run through scripts/test";
    HalcyraKit::SilentKeyring keyring(QStringLiteral(SILENT_SECRET_SERVICE));
    ASSERT_TRUE(keyring.isReady());

    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    std::shared_ptr<HalcyraKit::Halcyra> account;
    // The production account object, on the silent keyring and the in-memory service.
    recorded.steps.launchAccount = [&](const QProcessEnvironment&) {
        const QString group = QStringLiteral("test.silent");
        const std::shared_ptr<HalcyraKit::SecretServiceKeychain> keychain = keyring.keychain();
        HalcyraKit::HalcyraConfiguration configuration;
        configuration.appID = QStringLiteral("corvia");
        account = std::make_shared<HalcyraKit::Halcyra>(configuration, std::make_shared<HalcyraKit::FixtureBackend>(),
            std::make_shared<HalcyraKit::KeychainSessionStore>(group, keychain),
            std::make_shared<HalcyraKit::KeychainSyncedCredentialStore>(group, keychain),
            std::make_shared<HalcyraKit::FixturePasskeys>(), std::make_shared<HalcyraKit::FixtureAppOpener>(),
            Platform::UserDefaults(data.filePath(QStringLiteral("defaults.ini"))));
        account->start();
        return std::static_pointer_cast<QObject>(account);
    };
    recorded.steps.refreshAccountOnActivation = &refreshAccountOnActivation;
    recorded.steps.makeFirstRun = [](const QProcessEnvironment&) { return std::make_unique<NoFirstRun>(); };

    QElapsedTimer clock;
    clock.start();
    auto app = std::make_unique<CorviaApp>(environmentOf({}), recorded.steps);
    // Start-up went on before the keychain said anything: its answer comes through the event loop.
    EXPECT_FALSE(account->isKeychainUnresponsive());
    EXPECT_EQ(account->phase(), HalcyraKit::Halcyra::Phase::loading);
    auto scenes = std::make_unique<CorviaScenes>(*app);
    scenes->launch();
    ASSERT_EQ(scenes->libraryWindows().size(), 1);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(scenes->libraryWindows().first(), 60000));
    EXPECT_LT(clock.elapsed(), 60000);

    ASSERT_TRUE(QTest::qWaitFor([&] { return account->isKeychainUnresponsive(); }, 60000));
    EXPECT_EQ(account->phase(), HalcyraKit::Halcyra::Phase::loading);
    PhotoSettingsView* settings = scenes->openSettings();
    settings->selectTab(SettingsTab::halcyra);
    auto* tab = settings->findChild<HalcyraUI::HalcyraSettingsTab*>();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QWidget* shown = tab->pane()->current();
            return shown && shown->objectName() == QStringLiteral("halcyra.settings.keychainUnresponsive");
        },
        60000));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !account->hasRunningTasks(); }, 60000));
    drive(app->store().whenIdle());
    scenes.reset();
    app.reset();
}

} // namespace
