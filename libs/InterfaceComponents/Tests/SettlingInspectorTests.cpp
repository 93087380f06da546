/*
 * Drives SettlingInspector through open and close requests in a real shown window. It watches the
 * presentation triple, the column's visibility and width, and the shownChanged and
 * isPresentedChanged signals. A request made while a settle runs is held until that settle ends,
 * then runs its own settle. setShown changes the request at once and starts no later settle. Waits
 * are capped by InterfaceComponentsTesting::hangCeilingMilliseconds, so a settle that never ends
 * fails the test instead of hanging it.
 */
#include "InterfaceComponentsTestCeiling.h"
#include "SettlingInspector.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using InterfaceComponents::InspectorPresentation;
using InterfaceComponents::SettlingInspector;

namespace {

// Owns an 800×500 inspector, shown at construction, with a plain main label and a column content
// of 260 px minimum width; the flag gives the starting request.
struct InspectorWindow {
    explicit InspectorWindow(bool presented)
        : view(new QLabel("Main"), inspectorContent(), presented)
    {
        view.resize(800, 500);
        view.show();
    }

    // The 260 px minimum width is the settled column width the tests check for.
    static QWidget* inspectorContent()
    {
        auto* content = new QLabel("Inspector");
        content->setMinimumWidth(260);
        return content;
    }

    bool settled() const { return !view.presentation().isSettling; }

    SettlingInspector view;
};

// Polls settled() until it holds or the hang ceiling passes; false means the settle never ended.
bool waitUntilSettled(InspectorWindow& window)
{
    return QTest::qWaitFor([&] { return window.settled(); }, InterfaceComponentsTesting::hangCeilingMilliseconds);
}

TEST(SettlingInspector, startsSettledAsRequested)
{
    InspectorWindow open(true);
    EXPECT_EQ(open.view.presentation(), InspectorPresentation::initial(true));
    EXPECT_TRUE(open.view.column()->isVisible());
    EXPECT_EQ(open.view.column()->width(), 260);

    InspectorWindow closed(false);
    EXPECT_FALSE(closed.view.column()->isVisible());
}

TEST(SettlingInspector, closeRequestedWhileOpeningWaitsThenClosesInANewSettle)
{
    InspectorWindow window(false);
    QSignalSpy shown(&window.view, &SettlingInspector::shownChanged);
    QSignalSpy presented(&window.view, &SettlingInspector::isPresentedChanged);

    window.view.setPresented(true);
    // Comes while the open settle started on the line above is still running, so it is held
    // instead of applied.
    window.view.setPresented(false);
    // The column keeps opening; the close request waits.
    EXPECT_EQ(window.view.presentation(), (InspectorPresentation { false, true, true }));

    // The open settle ends, the waiting close is applied on the next turn and settles too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown.count() == 2 && window.settled(); }, InterfaceComponentsTesting::hangCeilingMilliseconds));
    // The first shownChanged reports the finished open (true), the second the held close once its
    // own settle ended (false).
    EXPECT_EQ(shown.at(0).at(0).toBool(), true);
    EXPECT_EQ(shown.at(1).at(0).toBool(), false);
    EXPECT_EQ(window.view.presentation(), (InspectorPresentation { false, false, false }));
    EXPECT_FALSE(window.view.column()->isVisible());
    // The caller's request was false all along; the column never had to change it.
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_FALSE(window.view.isPresented());
}

TEST(SettlingInspector, openRequestReachesFullWidthAndSettles)
{
    InspectorWindow window(false);
    window.view.setPresented(true);
    EXPECT_TRUE(window.view.presentation().isSettling);
    ASSERT_TRUE(waitUntilSettled(window));
    EXPECT_EQ(window.view.presentation(), InspectorPresentation::initial(true));
    EXPECT_TRUE(window.view.column()->isVisible());
    EXPECT_EQ(window.view.column()->width(), 260);
}

TEST(SettlingInspector, userClosingTheColumnUpdatesTheRequestWithoutAnotherSettle)
{
    InspectorWindow window(true);
    QSignalSpy presented(&window.view, &SettlingInspector::isPresentedChanged);
    QSignalSpy shown(&window.view, &SettlingInspector::shownChanged);

    window.view.setShown(false);
    // setShown(false) updates the request synchronously, so isPresentedChanged has fired exactly
    // once before any waiting.
    ASSERT_EQ(presented.count(), 1);
    EXPECT_EQ(presented.at(0).at(0).toBool(), false);
    EXPECT_EQ(window.view.presentation(), InspectorPresentation::initial(false));
    EXPECT_FALSE(window.view.column()->isVisible());

    // Nothing was left waiting, so no further change comes later.
    QTest::qWait(SettlingInspector::settleDuration + 100);
    // After a full settleDuration plus a 100 ms margin both counts are still 1, so nothing was
    // queued behind the user's close.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(presented.count(), 1);
}

TEST(SettlingInspector, repeatingTheCurrentRequestDoesNothing)
{
    InspectorWindow window(true);
    QSignalSpy shown(&window.view, &SettlingInspector::shownChanged);
    // Equals the current request, so neither a signal nor a settle follows.
    window.view.setPresented(true);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(window.view.presentation(), InspectorPresentation::initial(true));
}

} // namespace
