/*
 * Tests the single shared feedback window, opened through its static show entry points: a show
 * either brings back the open window with its report or, once it was closed, builds a new report
 * through a counting factory. The fixture owns a fake preparer and a fake submitter. When the
 * submitter holds its submission, a send stays in the sending stage until the test adds a result
 * or an exception and finishes it. Tests type into the form's editor, click its buttons and close
 * the window, then check when a close is refused or asks to discard, which announcements follow a
 * send, and how size and placement come out.
 */
#include "FeedbackAttachmentStrip.h"
#include "FeedbackCopy.h"
#include "FeedbackForm.h"
#include "FeedbackFormComponents.h"
#include "FeedbackReportDoubles.h"
#include "FeedbackScratchRoot.h"
#include "FeedbackTextEditor.h"
#include "FeedbackWindow.h"
#include "SkerrowUITestCeiling.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace SkerrowUI;
using Stage = FeedbackReport::Stage;
using Source = FeedbackReport::Source;
using Problem = FeedbackNotice::Problem;

namespace {

// Shared fixture for all tests below; because the window is shared and outlives each test, every
// test starts from whatever state TearDown left behind.
class FeedbackWindowTest : public FeedbackScratchRoot {
protected:
    void TearDown() override
    {
        // The window outlives the test, as it outlives every report in the application; leave
        // it closed for the next one.
        if (FeedbackWindow* open = FeedbackWindow::shared(); open && open->report()) {
            // A close during sending is refused (see CloseRequestFollowsTheReport), so a held send
            // is first completed with a result so the report can reach sent and the window can go
            // away.
            if (submitter.held && open->report()->stage() == Stage::sending) {
                submitter.held->addResult(QStringLiteral("id"));
                submitter.held->finish();
                EXPECT_TRUE(QTest::qWaitFor([open] { return open->report() == nullptr || !open->isVisible(); },
                    SkerrowUITesting::hangCeilingMilliseconds));
            }
            // A typed message would make close ask to discard instead of closing, so the draft is
            // emptied first.
            if (open->report())
                open->report()->setMessage({});
            open->close();
        }
        // Restores the default main-window lookup that
        // WithoutAUsableMainWindowItIsCentredOnTheScreen replaces per case.
        FeedbackWindow::setMainWindowProvider([] { return QApplication::activeWindow(); });
        // Runs pending deleteLater calls so that widgets from this test are gone before the
        // scratch root is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FeedbackScratchRoot::TearDown();
    }

    // The factory a show gets; it counts the reports it makes.
    FeedbackWindow::ReportFactory reports(Source source)
    {
        // Each call of the returned factory bumps made, which lets tests tell whether a show
        // reused the report (made stays 1) or built a new one.
        return [this, source] {
            ++made;
            return FeedbackReport::create(source, false, submitter.submit(), preparer.preparer());
        };
    }
    // Defaults to the menu entry point with no widget to centre over; returns the shared window,
    // which exists after any show.
    FeedbackWindow& open(Source source = Source::menu, QWidget* over = nullptr)
    {
        FeedbackWindow::show(over, reports(source));
        return *FeedbackWindow::shared();
    }
    static FeedbackWindow& window() { return *FeedbackWindow::shared(); }
    static FeedbackForm& form() { return *window().form(); }
    static void type(const QString& text) { QTest::keyClicks(form().editor()->textView(), text); }
    static QMessageBox* discardDialog() { return form().discardConfirmation()->dialog(); }
    // Emplacing held before the click makes the submitter wait, so the report stays in sending
    // until the test finishes it; the assertion waits for that stage.
    void startSending()
    {
        submitter.held.emplace();
        form().sendButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return window().report()->stage() == Stage::sending; }, SkerrowUITesting::hangCeilingMilliseconds));
    }

    // Fakes handed to every report the factory builds; held on submitter decides whether a send
    // completes at once or waits.
    FakePreparer preparer;
    FakeSubmit submitter;
    // Number of reports the factory has built in this test.
    int made = 0;
};

} // namespace

TEST_F(FeedbackWindowTest, IsBuiltOnceWithItsTitleAndSizes)
{
    FeedbackWindow& shown = open();
    EXPECT_EQ(shown.objectName(), QStringLiteral("skerrow.feedback.window"));
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Submit Feedback"));
    // 520 by 480 is the size a new report opens at; 440 by 440 is the smallest the window can be
    // resized to.
    EXPECT_EQ(shown.size(), QSize(520, 480));
    EXPECT_EQ(shown.minimumSize(), QSize(440, 440));
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(form().report(), shown.report());
}

TEST_F(FeedbackWindowTest, ReadsToAScreenReaderAsAWindowNamedByItsTitle)
{
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(&open());
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->role(), QAccessible::Window);
    EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("Submit Feedback"));
    // Its controls are still reached through it.
    EXPECT_GT(reading->childCount(), 0);
}

TEST_F(FeedbackWindowTest, ShowingAnOpenWindowKeepsItsReportWhateverTheEntryPoint)
{
    open(Source::menu);
    type(QStringLiteral("It froze"));
    const std::shared_ptr<FeedbackReport> first = window().report();
    FeedbackForm* firstForm = window().form();

    // Neither a repeated menu show nor a settings show may build a report or replace the form
    // while one is open.
    open(Source::menu);
    open(Source::settings);
    // The entry point that builds its report from the running service is turned away as well.
    FeedbackWindow::show(Source::settings);

    // Only the first show built a report, and its source stays menu although later shows came from
    // settings.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window().report(), first);
    EXPECT_EQ(window().form(), firstForm);
    EXPECT_EQ(first->source(), Source::menu);
    EXPECT_EQ(first->message(), QStringLiteral("It froze"));
    const QWidgetList windows = QApplication::topLevelWidgets();
    // A second show must not leave a second FeedbackWindow among the top-level widgets.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                  [](QWidget* top) { return qobject_cast<FeedbackWindow*>(top) != nullptr; }),
        1);
}

TEST_F(FeedbackWindowTest, AMinimisedWindowComesBackWithItsReport)
{
    open();
    type(QStringLiteral("It froze"));
    window().showMinimized();
    ASSERT_TRUE(window().isMinimized());

    // A show while minimised restores the window rather than treating it as closed.
    open(Source::settings);

    EXPECT_FALSE(window().isMinimized());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(window().report()->message(), QStringLiteral("It froze"));
}

TEST_F(FeedbackWindowTest, AClosedWindowOpensOnANewEmptyReport)
{
    open();
    const std::weak_ptr<FeedbackReport> first = window().report();
    window().close();
    ASSERT_FALSE(window().isVisible());
    // Closing drops the window's report, so the next show has to build a fresh one.
    EXPECT_EQ(window().report(), nullptr);

    open(Source::settings);
    // Two reports in total: one for each show that found the window closed.
    EXPECT_EQ(made, 2);
    EXPECT_NE(window().report(), first.lock());
    EXPECT_EQ(window().report()->source(), Source::settings);
    EXPECT_TRUE(window().report()->message().isEmpty());
}

TEST_F(FeedbackWindowTest, CloseRequestFollowsTheReport)
{
    struct Case {
        const char* name;
        bool typed;
        std::optional<Stage> stage; // sending or sent; none: editing
        bool closes;
        bool asks;
    };
    const std::vector<Case> cases {
        { "empty", false, {}, true, false },
        { "typed note", true, {}, false, true },
        // The save is local and short: closing now would lose the report if it then failed.
        { "sending", true, Stage::sending, false, false },
        { "sent", true, Stage::sent, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a held submission left by the previous case, so that cases without a stage send
        // straight through.
        submitter.held.reset();
        open();
        const std::shared_ptr<FeedbackReport> report = window().report();
        if (c.typed)
            type(QStringLiteral("It froze"));
        if (c.stage)
            submitter.held.emplace();
        // Sent by the report itself, so the form does not finish and close the window.
        QCoro::Task<bool> sending = c.stage ? report->send() : QCoro::Task<bool>();
        if (c.stage == Stage::sent) {
            submitter.held->addResult(QStringLiteral("id"));
            submitter.held->finish();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return report->stage() == Stage::sent; }, SkerrowUITesting::hangCeilingMilliseconds));
        }
        if (c.stage) {
            ASSERT_EQ(report->stage(), *c.stage);
        }

        window().close();

        // A closed window always comes with no report: both hold for the empty and sent cases,
        // neither for typed or sending.
        EXPECT_EQ(!window().isVisible(), c.closes);
        EXPECT_EQ(window().report() == nullptr, c.closes);
        // Only an unsent typed note asks before discarding; a sending report refuses the close
        // without asking.
        EXPECT_EQ(report->isConfirmingDiscard(), c.asks);
        // Completes the held send so that the report can leave sending and the clean-up close
        // below succeeds.
        if (c.stage == Stage::sending) {
            submitter.held->addResult(QStringLiteral("id"));
            submitter.held->finish();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return report->stage() == Stage::sent; }, SkerrowUITesting::hangCeilingMilliseconds));
        }
        // Emptying the message lets this close succeed without a discard question, ready for the
        // next case.
        report->setMessage({});
        window().close();
        ASSERT_FALSE(window().isVisible());
    }
}

TEST_F(FeedbackWindowTest, SendingClosesTheWindowAndThanksCancellingDoesNot)
{
    open();
    QSignalSpy announced(&window(), &FeedbackWindow::announced);
    form().cancelButton()->click();
    EXPECT_FALSE(window().isVisible());
    // Cancelling an empty report closes without a thank-you announcement.
    EXPECT_TRUE(announced.isEmpty());

    open();
    type(QStringLiteral("It froze"));
    form().sendButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !window().isVisible(); }, SkerrowUITesting::hangCeilingMilliseconds));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), QStringLiteral("Thanks. Your report was sent."));
    EXPECT_EQ(window().announcer()->text(), QStringLiteral("Thanks. Your report was sent."));
    // One submit call shows that the send reached the submitter exactly once.
    EXPECT_EQ(submitter.calls.size(), 1U);
    EXPECT_EQ(window().report(), nullptr);
}

TEST_F(FeedbackWindowTest, AFailedSaveKeepsTheWindowOpenWithItsNotice)
{
    open();
    type(QStringLiteral("It froze"));
    startSending();
    window().close();
    // Still visible because a close is refused while the report is sending.
    ASSERT_TRUE(window().isVisible());

    submitter.held->setException(std::make_exception_ptr(SkerrowKit::SkerrowFeedback::Problem(Problem::outboxFull)));
    submitter.held->finish();
    // A failed save puts the report back into editing instead of sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return window().report()->stage() == Stage::editing; }, SkerrowUITesting::hangCeilingMilliseconds));

    EXPECT_TRUE(window().isVisible());
    ASSERT_TRUE(window().report()->notice().has_value());
    EXPECT_EQ(window().report()->notice()->problemKind(), Problem::outboxFull);
    EXPECT_EQ(window().report()->message(), QStringLiteral("It froze"));
    EXPECT_TRUE(form().problemLine()->isVisible());
    // Dropping held stops TearDown from trying to finish a submission that has already ended.
    submitter.held.reset();
}

TEST_F(FeedbackWindowTest, ALateSendOfADiscardedReportLeavesTheNewDraftOpen)
{
    open();
    type(QStringLiteral("First"));
    startSending();
    const std::shared_ptr<FeedbackReport> discarded = window().report();
    // Cancel, then Discard: the window closes while the old report is still being saved.
    form().cancelButton()->click();
    ASSERT_NE(discardDialog(), nullptr);
    // The discard button is found by its object name inside the confirmation dialog.
    discardDialog()->findChild<QPushButton*>(QStringLiteral("skerrow.feedback.discard"))->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !window().isVisible(); }, SkerrowUITesting::hangCeilingMilliseconds));

    open();
    type(QStringLiteral("Second"));
    QSignalSpy announced(&window(), &FeedbackWindow::announced);
    submitter.held->addResult(QStringLiteral("id"));
    submitter.held->finish();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return discarded->stage() == Stage::sent; }, SkerrowUITesting::hangCeilingMilliseconds));
    // Gives any queued reaction to the old report's completion time to reach the window before the
    // checks.
    QTest::qWait(50);

    EXPECT_TRUE(window().isVisible());
    ASSERT_NE(window().report(), nullptr);
    EXPECT_EQ(window().report()->message(), QStringLiteral("Second"));
    EXPECT_FALSE(window().report()->isConfirmingDiscard());
    // The completed send belonged to the discarded report, so no thanks is announced over the new
    // draft.
    EXPECT_TRUE(announced.isEmpty());
    submitter.held.reset();
}

TEST_F(FeedbackWindowTest, ANewReportStartsAtTheDefaultSizeAfterAResize)
{
    open();
    window().resize(700, 650);
    window().close();
    open();
    // A new report opens at the default size even after the previous one was resized to 700 by
    // 700.
    EXPECT_EQ(window().size(), QSize(520, 480));
    window().resize(300, 200);
    // 300 by 200 is below the minimum, so each side comes out at 440.
    EXPECT_EQ(window().size(), QSize(440, 440));
}

TEST_F(FeedbackWindowTest, PlacementStaysInsideTheAvailableArea)
{
    const QRect screen(0, 30, 1000, 700); // a bar along the top
    const QSize frame(520, 500);
    struct Case {
        const char* name;
        QRect parent;
        std::optional<QRect> available;
        QPoint expected;
    };
    // Worked example for the first case: parent centre (500, 400) minus half the 520 by 500 frame
    // gives (240, 150). Past the right edge, the centre x of 1000 gives 740, clamped to 1000 − 520
    // = 480. Past the bottom, 800 − 250 = 550 is clamped to 30 + 700 − 500 = 230. With no screen,
    // the centred point (−360, −300) is kept as is.
    const std::vector<Case> cases {
        { "centred over the parent", QRect(100, 100, 800, 600), screen, QPoint(240, 150) },
        { "past the left edge", QRect(-300, 100, 400, 600), screen, QPoint(0, 150) },
        { "past the right edge", QRect(800, 100, 400, 600), screen, QPoint(480, 150) },
        { "under the top bar", QRect(100, -200, 800, 400), screen, QPoint(240, 30) },
        { "past the bottom", QRect(100, 600, 800, 400), screen, QPoint(240, 230) },
        // Larger than the area: the right and the top edge line up with it.
        { "larger than the area", QRect(0, 0, 400, 300), QRect(50, 40, 300, 200), QPoint(-170, 40) },
        { "no screen", QRect(-300, -200, 400, 300), std::nullopt, QPoint(-360, -300) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // placement is static and pure, so each case needs only a frame, a parent rectangle and an
        // optional available area.
        EXPECT_EQ(FeedbackWindow::placement(frame, c.parent, c.available), QRect(c.expected, frame));
    }
}

TEST_F(FeedbackWindowTest, WithoutAUsableMainWindowItIsCentredOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget hidden;
    hidden.setGeometry(area.x() + 5, area.y() + 5, 600, 500);
    struct Case {
        const char* name;
        std::function<QWidget*()> over;
    };
    const std::vector<Case> cases {
        { "no main window", [] { return nullptr; } },
        { "hidden main window", [&] { return &hidden; } },
        { "its own window", [] { return FeedbackWindow::shared(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The provider is swapped for each case; TearDown puts back the active-window lookup.
        FeedbackWindow::setMainWindowProvider(c.over);
        FeedbackWindow::show(Source::menu);
        const QPoint centre = window().frameGeometry().center();
        // Allows up to 4 pixels of Manhattan distance between the frame centre and the screen's
        // available centre.
        EXPECT_LE((centre - area.center()).manhattanLength(), 4);
        window().close();
    }
}

TEST_F(FeedbackWindowTest, OpensCentredOverAVisibleMainWindowAndStaysWhereItIsWhenShownAgain)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget main;
    main.setGeometry(area.x() + 20, area.y() + 20, 900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    open(Source::menu, &main);
    // On first show the frame centre sits within 4 pixels of the main window's frame centre.
    EXPECT_LE((window().frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 4);

    window().move(window().pos() + QPoint(30, 10));
    const QRect moved = window().frameGeometry();
    open(Source::menu, &main);
    // A show of an already open window keeps the position the user moved it to and does not centre
    // it again.
    EXPECT_EQ(window().frameGeometry(), moved);
}
