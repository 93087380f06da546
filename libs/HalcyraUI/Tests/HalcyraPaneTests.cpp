#include "HalcyraAccountTesting.h"

#include "HalcyraAccountView.h"
#include "HalcyraPane.h"
#include "HalcyraSettingsTab.h"
#include "HalcyraSignInScreen.h"

#include <QLabel>
#include <QTest>

using namespace HalcyraUI;
using namespace HalcyraAccountTesting;

// The tab's label, width and identifier as the settings window declares it.
TEST(HalcyraSettingsTabTest, DeclaredTexts)
{
    EXPECT_EQ(HalcyraSettingsTab::title(), QStringLiteral("Halcyra"));
    EXPECT_EQ(HalcyraSettingsTab::systemImage(), QStringLiteral("person.crop.circle"));
    EXPECT_EQ(HalcyraSettingsTab::width, 480);
}

// The pane follows the phase: a spinner at least 120 high while loading, the sign-in form
// (without a title of its own) when signed out, the account view 560 high when signed in;
// every one exactly as wide as the tab. Signing out in the pane closes nothing: the pane
// shows the form.
TEST(HalcyraPaneTest, FollowsThePhase)
{
    World world;
    // A stored session whose account request waits: the object stays loading until answered.
    world.sessions->session = sessionA;
    world.backend->answer(QStringLiteral("signOut"), [] { return std::any(); });
    world.backend->answer(QStringLiteral("issueSyncedCredential"), []() -> std::any { throw HalcyraError::offline(); });
    Halcyra& halcyra = world.make();
    auto window = std::make_unique<QWidget>();
    auto* tab = new HalcyraSettingsTab(&halcyra, HalcyraSettingsTab::width, window.get());
    window->show();
    settle();
    EXPECT_EQ(tab->objectName(), QStringLiteral("halcyra.settings"));
    EXPECT_EQ(tab->pane()->shownPhase(), Halcyra::Phase::loading);
    EXPECT_NE(find(*tab, "halcyra.settings.loading"), nullptr);
    EXPECT_GE(tab->pane()->current()->height(), 120);
    EXPECT_EQ(tab->pane()->current()->width(), 480);
    EXPECT_EQ(tab->pane()->width(), 480);

    halcyra.start();
    settle();
    world.backend->resolve(QStringLiteral("snapshot"), std::any(snapshotA));
    settle();
    ASSERT_EQ(halcyra.phase(), Halcyra::Phase::signedIn);
    auto* view = qobject_cast<HalcyraAccountView*>(tab->pane()->current());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->height(), 560);
    EXPECT_EQ(view->width(), 480);
    EXPECT_EQ(find(*tab, "halcyra.settings.loading"), nullptr);
    // No title in the settings pane.
    EXPECT_TRUE(view->windowTitle().isEmpty());

    click(*view, "halcyra.account.signOut");
    settle();
    ASSERT_EQ(halcyra.phase(), Halcyra::Phase::signedOut);
    EXPECT_TRUE(window->isVisible());
    QWidget* form = tab->pane()->current();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(qobject_cast<HalcyraAccountView*>(form), nullptr);
    EXPECT_EQ(form->width(), 480);
    EXPECT_TRUE(form->windowTitle().isEmpty());
    bool headline = false;
    for (const QLabel* label : form->findChildren<QLabel*>())
        headline = headline || label->text() == QStringLiteral("Sign In to Halcyra");
    EXPECT_TRUE(headline);
    EXPECT_EQ(find<HalcyraAccountView>(*tab, "halcyra.accountView"), nullptr);

    window.reset();
    settle();
    while (world.backend->failPending())
        settle();
}

// While the keychain does not answer, the pane says so in place of the spinner, as wide as the
// tab; once the keychain answers the pane follows the phase again.
TEST(HalcyraPaneTest, SaysWhileTheKeychainDoesNotAnswer)
{
    World world;
    world.sessions->answering = false;
    Halcyra& halcyra = world.make();
    auto window = std::make_unique<QWidget>();
    auto* tab = new HalcyraSettingsTab(&halcyra, HalcyraSettingsTab::width, window.get());
    window->show();
    halcyra.start();
    const QString notice = QStringLiteral("halcyra.settings.keychainUnresponsive");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->pane()->current()->objectName() == notice; }, 60000));
    EXPECT_EQ(tab->pane()->shownPhase(), Halcyra::Phase::loading);
    EXPECT_EQ(tab->pane()->current()->width(), 480);
    EXPECT_EQ(tab->pane()->current()->accessibleName(), QStringLiteral("Your keyring isn\u2019t answering"));

    world.sessions->answering = true;
    QCoro::Task<> answered = halcyra.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->pane()->shownPhase() == Halcyra::Phase::signedOut; }, 60000));
    EXPECT_NE(tab->pane()->current()->objectName(), notice);

    window.reset();
    settle();
    while (world.backend->failPending())
        settle();
}
