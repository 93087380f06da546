// The inspector dispatcher: the inspector each tool gets, a fresh one (state and scroll position
// reset) every time a tool is chosen again, the Edges inspector's plain-backdrop step and the
// column's fixed height against the text size.

#include "AdjustInspector.h"
#include "AISceneView.h"
#include "BackgroundInspector.h"
#include "BrandInspector.h"
#include "BrushInspector.h"
#include "CanvasInspector.h"
#include "EditorScreenTestSupport.h"
#include "NameSheet.h"
#include "TemplatesInspector.h"
#include "ToolInspector.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Builds one ToolInspector over the editor screen fixture's store, session, photo id and window.
class ToolInspectorTest : public EditorScreenTest {
protected:
    // By default the column fills its space. The fixed mode is used where scrolling or the height
    // against the text size is tested.
    void build(EditorTool tool, ToolInspector::FillHeight fill = ToolInspector::FillHeight::fills)
    {
        dispatcher = std::make_unique<ToolInspector>(ToolInspectorContext { *store, session, id, window }, tool, fill);
        dispatcher->resize(300, 480);
        dispatcher->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dispatcher.get()));
    }
    // The dispatcher is destroyed before the base teardown, so its inspector is gone before the
    // session and store it refers to.
    void TearDown() override
    {
        dispatcher.reset();
        EditorScreenTest::TearDown();
    }

    std::unique_ptr<ToolInspector> dispatcher;
};

} // namespace

TEST(ToolInspectorHeight, GrowsWithTheTextSizeUpTo300)
{
    const struct {
        qreal scale;
        int height;
    } cases[] = { { 1, 172 }, { 1.5, 258 }, { 1.75, 300 }, { 3, 300 }, { 0, 172 }, { NAN, 172 } };
    for (const auto& each : cases)
        EXPECT_EQ(ToolInspector::fixedHeight(each.scale), each.height) << each.scale;
}

TEST_F(ToolInspectorTest, EachToolGetsItsInspector)
{
    build(EditorTool::background);
    EXPECT_NE(qobject_cast<BackgroundInspector*>(dispatcher->inspector()), nullptr);
    dispatcher->setTool(EditorTool::canvas);
    EXPECT_NE(qobject_cast<CanvasInspector*>(dispatcher->inspector()), nullptr);
    dispatcher->setTool(EditorTool::adjust);
    EXPECT_NE(qobject_cast<AdjustInspector*>(dispatcher->inspector()), nullptr);
    dispatcher->setTool(EditorTool::brand);
    EXPECT_NE(qobject_cast<BrandInspector*>(dispatcher->inspector()), nullptr);
    dispatcher->setTool(EditorTool::templates);
    EXPECT_NE(qobject_cast<TemplatesInspector*>(dispatcher->inspector()), nullptr);
    // Retouch and Edges share BrushInspector. Only retouch heals, and only Edges has the remove
    // button.
    for (const bool heals : { true, false }) {
        dispatcher->setTool(heals ? EditorTool::retouch : EditorTool::edges);
        const auto* brush = qobject_cast<BrushInspector*>(dispatcher->inspector());
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->heals(), heals);
        EXPECT_EQ(brush->removeButton() != nullptr, !heals);
    }
}

TEST_F(ToolInspectorTest, ReturningToAToolStartsItsInspectorAfreshAtTheTop)
{
    build(EditorTool::canvas, ToolInspector::FillHeight::fixed);
    // QPointer turns null when the inspector is deleted, so the check below cannot touch a
    // dangling pointer.
    QPointer<CanvasInspector> first = qobject_cast<CanvasInspector*>(dispatcher->inspector());
    ASSERT_NE(first, nullptr);
    QScrollBar* scroll = dispatcher->scrollArea()->verticalScrollBar();
    // The fixed column must be shorter than the content, or there is no scroll position to reset.
    ASSERT_GT(scroll->maximum(), 0) << "the canvas inspector is taller than the fixed column";
    scroll->setValue(scroll->maximum());
    // Choosing Custom puts the first inspector into its size-choosing state, which a fresh one
    // must not keep.
    click(child(*dispatcher, QStringLiteral("corvia.canvas.custom")));
    ASSERT_TRUE(first->choosesSize());

    dispatcher->setTool(EditorTool::retouch);
    dispatcher->setTool(EditorTool::canvas);
    // Queued events are run before the old inspector and the scroll position are checked.
    QCoreApplication::processEvents();

    const auto* again = qobject_cast<CanvasInspector*>(dispatcher->inspector());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(first.isNull()) << "the last inspector is deleted";
    EXPECT_FALSE(again->choosesSize());
    EXPECT_EQ(dispatcher->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(ToolInspectorTest, AdjustShowsExposureAgainAfterAnotherTool)
{
    build(EditorTool::adjust);
    auto* adjust = qobject_cast<AdjustInspector*>(dispatcher->inspector());
    ASSERT_NE(adjust, nullptr);
    // Adjust opens on exposure. The test moves it to warmth, then checks that a fresh inspector
    // starts on exposure again.
    ASSERT_EQ(adjust->selected(), Adjustment::exposure);
    adjust->select(Adjustment::warmth);
    ASSERT_EQ(adjust->selected(), Adjustment::warmth);

    dispatcher->setTool(EditorTool::canvas);
    dispatcher->setTool(EditorTool::adjust);

    // Fetched again because switching tools replaces the inspector.
    adjust = qobject_cast<AdjustInspector*>(dispatcher->inspector());
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(adjust->selected(), Adjustment::exposure);
}

TEST_F(ToolInspectorTest, EdgesRemovesThePlainBackdropThroughTheSession)
{
    build(EditorTool::edges);
    const auto* brush = qobject_cast<BrushInspector*>(dispatcher->inspector());
    ASSERT_NE(brush, nullptr);
    // Captured so the check at the end can show the removal left the draft's exposure as it was.
    const EditRecipe draft = session->draft();
    // Two presses: the second step waits for the first, and neither commits the draft first.
    brush->removeButton()->click();
    brush->removeButton()->click();
    EXPECT_TRUE(session->isWorking());
    // Waits until the store is busy, so its progress text can be read while the step runs.
    waitUntil([this] { return store->isBusy(); });
    EXPECT_EQ(store->progress(), QStringLiteral("Removing plain background"));
    idle();
    // The photo now has a cutout asset, and no error was reported.
    EXPECT_TRUE(photo().edit.cutoutAsset);
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(session->draft().exposure, draft.exposure);
}

TEST_F(ToolInspectorTest, FixedColumnFollowsTheApplicationFontUpTo300)
{
    // Kept so the application font can be restored for later tests.
    const QFont standard = QApplication::font();
    build(EditorTool::canvas, ToolInspector::FillHeight::fixed);
    EXPECT_EQ(dispatcher->height(), ToolInspector::fixedHeight(ToolInspector::textScale()));

    QFont large = standard;
    // QFontInfo gives the size actually in use, so doubling works even if the font was given in
    // pixels.
    large.setPointSizeF(QFontInfo(standard).pointSizeF() * 2);
    QApplication::setFont(large);
    // Events are processed so the font change reaches the widgets before the height is read.
    QCoreApplication::processEvents();
    const int enlarged = dispatcher->height();
    // The font is restored before the checks, so the enlarged font cannot leak into other tests.
    QApplication::setFont(standard);
    QCoreApplication::processEvents();

    // At twice the font the height is expected to reach the 300 cap; after the restore it matches
    // the formula again.
    EXPECT_EQ(enlarged, 300);
    EXPECT_EQ(dispatcher->height(), ToolInspector::fixedHeight(ToolInspector::textScale()));
}
