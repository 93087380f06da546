/*
 * Tests how handoff links reach the user as alerts, plus the activation refresh and external-URL
 * routing. The handoff text helpers build the question and error strings, and HalcyraAppKitLinks
 * watches an account object and shows each pending question or error as a QMessageBox.
 * ScriptedUser hooks into those alerts, records what each one displays and answers it from a
 * script, so each test opens links on a LinksWorld and settles until the account object reaches
 * the expected state. The last two tests count snapshot requests per application activation and
 * check where external links go with and without the fixture opener.
 */
#include "HalcyraLinksTesting.h"

#include "HalcyraActivationRefresh.h"
#include "HalcyraAppKitLinks.h"
#include "HalcyraCoreTesting.h"
#include "HalcyraExternalURLs.h"
#include "HalcyraHandoffText.h"

#include "FixtureAppOpener.h"
#include "FixtureGateway.h"
#include "HalcyraTestCeiling.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace HalcyraUI;
using namespace HalcyraLinksTesting;
using HalcyraKit::HalcyraAccount;
using HalcyraKit::HalcyraHandoff;

namespace {

// The text as it reads, without the invisible break controls that addresses carry.
QString readable(QString text)
{
    // Removes the zero-width space and the word joiner, so comparisons read the visible text only.
    return text.remove(QChar(0x200B)).remove(QChar(0x2060));
}

// What one alert showed, and how the scripted user answered it.
struct Shown {
    QString name;
    QString title;
    QString message;
    QStringList buttons;
    QStringList buttonNames;
    // Set when the alert was still visible after Return, that is, when Return did not answer it.
    bool openAfterReturn = false;
    // Both texts are shown as written, never read as markup.
    bool plainText = false;
};

enum class Answer { accept, cancel, escape, returnThenEscape, ok };

// Answers alerts in order with `answers`, and records each; an alert beyond the script is
// recorded and closed with Escape. `during` runs while the first alert is up.
struct ScriptedUser {
    QList<Answer> answers;
    QList<Shown> shown;
    std::function<void()> during;

    // The hook is cleared in the destructor, so alerts shown after this user is gone do not call
    // back into it.
    ScriptedUser()
    {
        HalcyraAppKitLinks::setAlertHook([this](QMessageBox& alert) { answer(alert); });
    }
    ~ScriptedUser() { HalcyraAppKitLinks::setAlertHook(nullptr); }

    void answer(QMessageBox& alert)
    {
        Shown record;
        record.name = alert.objectName();
        record.title = readable(alert.text());
        record.message = readable(alert.informativeText());
        const QList<QLabel*> labels = alert.findChildren<QLabel*>();
        // True only when exactly two plain-format labels carry the alert's text or informative
        // text, one for each.
        record.plainText = std::count_if(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->textFormat() == Qt::PlainText
                && (label->text() == alert.text() || label->text() == alert.informativeText());
        }) == 2;
        for (QAbstractButton* button : alert.buttons()) {
            record.buttons.append(button->text());
            record.buttonNames.append(button->objectName());
        }
        // shown is still empty only while the first alert is being answered, so during runs once,
        // before that alert's answer.
        if (shown.isEmpty() && during)
            during();
        // An empty script answers with Escape, so any unexpected alert is still closed and
        // recorded.
        const Answer next = answers.isEmpty() ? Answer::escape : answers.takeFirst();
        // Buttons are found by object name, so a renamed button breaks only the answer that uses
        // it.
        const auto click = [&](const QString& name) { alert.findChild<QPushButton*>(name)->click(); };
        switch (next) {
        case Answer::accept:
            click(QStringLiteral("halcyra.handoff.accept"));
            break;
        case Answer::cancel:
            click(QStringLiteral("halcyra.handoff.decline"));
            break;
        case Answer::ok:
            click(QStringLiteral("halcyra.handoff.dismissError"));
            break;
        case Answer::returnThenEscape:
            QTest::keyClick(&alert, Qt::Key_Return);
            record.openAfterReturn = alert.isVisible();
            QTest::keyClick(&alert, Qt::Key_Escape);
            break;
        case Answer::escape:
            QTest::keyClick(&alert, Qt::Key_Escape);
            break;
        }
        // The record is appended after the answer, so anything the answer triggers is already in
        // place when the next alert arrives.
        shown.append(record);
    }
};

// Opens `url` with the account object as the intake does, and waits until `done` holds.
void openLink(LinksWorld& world, const QString& url, const std::function<bool()>& done)
{
    // The link goes through the account object's handle, and the wait is then bounded by
    // settleUntil.
    world.halcyra->handle(url);
    ASSERT_TRUE(settleUntil(done)) << url.toStdString();
}

// Opens a handoff link for address and waits until it is the pending question.
void question(LinksWorld& world, const QString& address)
{
    openLink(world, link(handoffCode(address)),
        [&] { return world.halcyra->pendingHandoff() && world.halcyra->pendingHandoff()->account.email == address; });
}

// Opens a link for code and waits until the account object holds a handoff error.
void failure(LinksWorld& world, const QString& code)
{
    openLink(world, link(code), [&] { return world.halcyra->handoffError().has_value(); });
}

} // namespace

// The sign-in message has no address, so it is compared as returned. Texts that contain addresses
// are compared after readable.
TEST(HalcyraHandoffTextTest, QuestionTexts)
{
    const HalcyraAccount ada = HalcyraKit::FixtureBackend::account(QStringLiteral("ada@example.com"), 0);
    const HalcyraAccount bo = HalcyraKit::FixtureBackend::account(QStringLiteral("bo@example.com"), 0);
    const HalcyraHandoff signIn { QUuid::createUuid(), bo, std::nullopt };
    const HalcyraHandoff switching { QUuid::createUuid(), bo, ada };
    EXPECT_EQ(readable(HalcyraHandoffText::title(signIn)), QStringLiteral("Sign in as bo@example.com?"));
    EXPECT_EQ(HalcyraHandoffText::acceptTitle(signIn), QStringLiteral("Sign In"));
    EXPECT_EQ(HalcyraHandoffText::message(signIn),
        QStringLiteral("Every Vexlo app on this computer will use this Halcyra account. Cancel if you didn\u2019t open "
                       "this link yourself."));
    EXPECT_EQ(readable(HalcyraHandoffText::title(switching)), QStringLiteral("Switch to bo@example.com?"));
    EXPECT_EQ(HalcyraHandoffText::acceptTitle(switching), QStringLiteral("Switch"));
    EXPECT_EQ(readable(HalcyraHandoffText::message(switching)),
        QStringLiteral("Every Vexlo app on this computer will switch from ada@example.com to this Halcyra account. "
                       "Cancel if you didn\u2019t open this link yourself."));
    // The addresses carry their break opportunities.
    EXPECT_NE(HalcyraHandoffText::title(switching), readable(HalcyraHandoffText::title(switching)));
    EXPECT_EQ(HalcyraHandoffText::errorTitle(), QStringLiteral("The link didn\u2019t sign in"));
}

// Two windows, or one window installed twice, make one watcher, which asks once.
TEST(HalcyraHandoffAlertsTest, OneWatcherPerAccountObject)
{
    // Three installs across two widgets must leave one watcher as a child of the account object,
    // which shows one alert. The unscripted Escape then clears the pending question.
    LinksWorld world;
    ScriptedUser user;
    QWidget first;
    QWidget second;
    halcyraLinks(&first, *world.halcyra);
    halcyraLinks(&second, *world.halcyra);
    halcyraLinks(&first, *world.halcyra);
    EXPECT_EQ(world.halcyra->findChildren<HalcyraAppKitLinks*>().size(), 1);
    openLink(world, link(handoffCode(QStringLiteral("bo@example.com"))), [&] { return !user.shown.isEmpty(); });
    QTest::qWait(100);
    EXPECT_EQ(user.shown.size(), 1);
    EXPECT_EQ(world.halcyra->pendingHandoff(), std::nullopt);
}

// A question already waiting when the watcher starts is asked at once. Signed out, it asks to
// sign in; Return does nothing and Escape declines, without a sign-in.
TEST(HalcyraHandoffAlertsTest, PendingAtStartIsAskedAndEscapeDeclines)
{
    // The question is pending before any watcher exists. Installing the window must show it at
    // once.
    LinksWorld world;
    question(world, QStringLiteral("bo@example.com"));
    const QUuid id = world.halcyra->pendingHandoff()->id;
    ScriptedUser user;
    user.answers = { Answer::returnThenEscape };
    QWidget window;
    halcyraLinks(&window, *world.halcyra);
    ASSERT_TRUE(settleUntil([&] { return !user.shown.isEmpty(); }));
    const Shown& shown = user.shown.first();
    EXPECT_EQ(shown.name, QStringLiteral("halcyra.handoff.question"));
    EXPECT_EQ(shown.title, QStringLiteral("Sign in as bo@example.com?"));
    EXPECT_EQ(shown.buttons, (QStringList { "Sign In", "Cancel" }));
    EXPECT_EQ(shown.buttonNames, (QStringList { "halcyra.handoff.accept", "halcyra.handoff.decline" }));
    EXPECT_TRUE(shown.openAfterReturn);
    EXPECT_EQ(world.halcyra->pendingHandoff(), std::nullopt);
    // start on the same account object is expected to hand back the watcher, whose answered()
    // holds the id of the question it closed.
    EXPECT_EQ(HalcyraAppKitLinks::start(*world.halcyra).answered(), id);
    QTest::qWait(100);
    // Declining must not sign in, and no second alert may follow.
    EXPECT_EQ(world.halcyra->phase(), HalcyraKit::Halcyra::Phase::signedOut);
    EXPECT_EQ(user.shown.size(), 1);
}

// Signed in as Ada, a link for Bo asks to switch; accepting signs in as Bo.
TEST(HalcyraHandoffAlertsTest, AcceptedSwitchSignsIn)
{
    // A world already signed in turns the question into a switch from that account.
    LinksWorld world(QStringLiteral("ada@example.com"));
    ScriptedUser user;
    user.answers = { Answer::accept };
    QWidget window;
    halcyraLinks(&window, *world.halcyra);
    world.halcyra->handle(link(handoffCode(QStringLiteral("bo@example.com"))));
    ASSERT_TRUE(settleUntil([&] {
        return world.halcyra->account() && world.halcyra->account()->email == QStringLiteral("bo@example.com");
    }));
    ASSERT_EQ(user.shown.size(), 1);
    EXPECT_EQ(user.shown[0].title, QStringLiteral("Switch to bo@example.com?"));
    EXPECT_TRUE(user.shown[0].message.contains(QStringLiteral("from ada@example.com to")));
    EXPECT_EQ(user.shown[0].buttons, (QStringList { "Switch", "Cancel" }));
}

// A question and an error together: the question first, then the error, which OK dismisses.
TEST(HalcyraHandoffAlertsTest, QuestionBeforeError)
{
    // A question and an error are both pending before the watcher starts. Cancel answers the
    // question first, then OK clears the error.
    LinksWorld world;
    question(world, QStringLiteral("bo@example.com"));
    failure(world, QStringLiteral("bogus"));
    ASSERT_TRUE(world.halcyra->pendingHandoff());
    ScriptedUser user;
    user.answers = { Answer::cancel, Answer::ok };
    QWidget window;
    halcyraLinks(&window, *world.halcyra);
    ASSERT_TRUE(settleUntil([&] { return user.shown.size() == 2 && !world.halcyra->handoffError(); }));
    EXPECT_EQ(user.shown[0].name, QStringLiteral("halcyra.handoff.question"));
    EXPECT_EQ(user.shown[1].name, QStringLiteral("halcyra.handoff.error"));
    EXPECT_EQ(user.shown[1].title, QStringLiteral("The link didn\u2019t sign in"));
    EXPECT_EQ(
        user.shown[1].message, QStringLiteral("This link has expired. Open the app again from your Halcyra account."));
    EXPECT_EQ(user.shown[1].buttons, QStringList { "OK" });
    EXPECT_EQ(user.shown[1].buttonNames, QStringList { "halcyra.handoff.dismissError" });
    EXPECT_TRUE(user.shown[0].plainText);
    EXPECT_TRUE(user.shown[1].plainText);
}

// An error replaced by another while its alert is up: closing it leaves the newer error, which
// is told next and then dismissed.
TEST(HalcyraHandoffAlertsTest, ReplacedErrorIsToldNext)
{
    LinksWorld world;
    ScriptedUser user;
    user.answers = { Answer::ok, Answer::ok };
    // While the first error alert is up, the backend goes offline and a new handoff fails. The
    // offline error replaces the expired-link one that is still on screen.
    user.during = [&] {
        world.halcyra->fixtureGateway()->backend()->change(
            [](HalcyraKit::FixtureBackend::State& state) { state.offline = true; });
        world.halcyra->handle(link(handoffCode(QStringLiteral("bo@example.com"))));
        settleUntil([&] { return world.halcyra->handoffError() == HalcyraKit::HalcyraError::offline(); });
    };
    QWidget window;
    halcyraLinks(&window, *world.halcyra);
    // A code the backend does not know produces the expired-link error that opens the first alert.
    world.halcyra->handle(link(QStringLiteral("bogus")));
    ASSERT_TRUE(settleUntil([&] { return user.shown.size() == 2 && !world.halcyra->handoffError(); }));
    EXPECT_EQ(
        user.shown[0].message, QStringLiteral("This link has expired. Open the app again from your Halcyra account."));
    EXPECT_EQ(user.shown[1].message, HalcyraKit::HalcyraError::offline().message());
    // Waits long enough for a third alert to show up if one were going to.
    QTest::qWait(100);
    EXPECT_EQ(user.shown.size(), 2);
}

// Each activation of the application starts one refresh; other state changes start none.
TEST(HalcyraActivationRefreshTest, EachActivationRefreshesOnce)
{
    // The journal records backend calls, so snapshot requests can be counted.
    QTemporaryDir folder;
    auto journal = std::make_shared<CoreJournal>();
    auto backend = std::make_shared<ScriptedBackend>(journal);
    auto sessions = std::make_shared<JournalingSessionStore>(journal);
    sessions->session = HalcyraKit::StoredSession { QStringLiteral("token-a"),
        HalcyraKit::FixtureBackend::account(QStringLiteral("ada@example.com"), 0) };
    HalcyraKit::HalcyraConfiguration configuration;
    configuration.clientID = clientID;
    HalcyraKit::Halcyra halcyra(configuration, backend, sessions, std::make_shared<JournalingSyncedStore>(journal),
        nullptr, nullptr, Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    // start makes the first snapshot request, which is one of the four expected.
    halcyra.start();
    const HalcyraActivationRefresh refresh(halcyra);
    // Three of the five states are ApplicationActive. Together with the start-up refresh this
    // gives four snapshots, and the inactive and hidden states add none.
    for (const Qt::ApplicationState state : { Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive,
             Qt::ApplicationHidden, Qt::ApplicationActive })
        Q_EMIT qGuiApp->applicationStateChanged(state);
    // The start-up refresh and three activations, none waiting for another; a fifth would follow
    // right on them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return backend->count(QStringLiteral("snapshot")) >= 4; }, HalcyraTesting::hangCeilingMilliseconds));
    // A further wait, so an extra snapshot would be caught before the exact count is checked.
    QTest::qWait(100);
    EXPECT_EQ(backend->count(QStringLiteral("snapshot")), 4);
    const QDeadlineTimer hang(HalcyraTesting::hangCeilingMilliseconds);
    // Fails outstanding backend requests until no task runs or the ceiling passes, so the account
    // object ends without running tasks.
    while (halcyra.hasRunningTasks() && !hang.hasExpired()) {
        backend->failPending();
        QTest::qWait(10);
    }
    EXPECT_FALSE(halcyra.hasRunningTasks());
}

namespace {

// An app opener that opens nothing, used to build an account object outside the fixture world.
class NoOpener final : public HalcyraKit::HalcyraAppOpening {
public:
    QCoro::Task<bool> openInstalled(QUrl, QString) override { co_return false; }
    QCoro::Task<> openInBrowser(QUrl) override { co_return; }
};

// Global because a message handler is a plain function. It is null whenever no test is capturing.
QStringList* capturedLog = nullptr;

// Each message is stored as its category, a colon and the text.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (capturedLog)
        capturedLog->append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
}

} // namespace

// In the fixture world an external link is recorded and logged and goes nowhere else; in any
// other world it goes to the action given.
TEST(HalcyraExternalURLsTest, FixtureRouteRecordsAndLogs)
{
    const QUrl url(QStringLiteral("https://halcyra.app/account?tab=apps"));
    QList<QUrl> opened;
    const auto action = [&](const QUrl& given) { opened.append(given); };

    LinksWorld fixture;
    QStringList log;
    capturedLog = &log;
    // The capture is installed only around the one call, and the previous handler is restored
    // right after.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    HalcyraExternalURLs::openExternalURL(*fixture.halcyra, url, action);
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    EXPECT_TRUE(opened.isEmpty());
    // In the fixture world the fixture opener records the URL, and the action passed in is never
    // called.
    EXPECT_EQ(dynamic_cast<HalcyraKit::FixtureAppOpener&>(fixture.halcyra->opener()).opened(), QList<QUrl> { url });
    EXPECT_EQ(
        log, QStringList { QStringLiteral("dev.trevik.HalcyraUI.fixture-urls: Halcyra opened ") + url.toString() });

    QTemporaryDir folder;
    // Default configuration, with no backend or stores, and the non-fixture opener, so the URL
    // goes to the action.
    HalcyraKit::Halcyra production(HalcyraKit::HalcyraConfiguration {}, nullptr, nullptr, nullptr, nullptr,
        std::make_shared<NoOpener>(), Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    HalcyraExternalURLs::openExternalURL(production, url, action);
    EXPECT_EQ(opened, QList<QUrl> { url });
}
