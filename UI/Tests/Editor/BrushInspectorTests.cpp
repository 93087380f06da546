// The brush inspector over a window's state and a real photo store: what each brush tool shows,
// the brush size's range, and that only Remove Plain Backdrop reaches the photo.

#include "BrushInspector.h"
#include "EditorSession.h"
#include "PhotoWindowBinding.h"
#include "RecipeSlider.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Each test gets an opened store, an editing session on the first stored project, and one
// PhotoWindowBinding. Every inspector built by show() reads and writes that same window state, so
// brush size and edge mode outlast the inspector that set them.
class BrushInspectorTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        projectId = stored.projects.first().id;
        // Stores content under the first project's working asset name before the session is
        // created, so that asset exists in storage when a test queues the backdrop removal.
        storage->inner().putAsset(stored.projects.first().edit.workingAsset, "W");
        session = EditorSession::create(*store, projectId);
    }
    void TearDown() override
    {
        // The inspector goes first because its remove callback captures this and calls into the
        // session. settle() runs while the session still exists, and only then is the session
        // dropped.
        inspector.reset();
        settle();
        session.reset();
        StoreTest::TearDown();
    }

    // The inspector as the dispatcher builds it for the tool: the edges tool's button queues
    // the store's plain-background removal of the photo.
    BrushInspector& show(bool heals)
    {
        // Dropping the previous inspector before building the next keeps one on screen at a time.
        // The window binding is not touched, which is what the trip-to-retouch test relies on.
        inspector.reset();
        std::function<void()> remove;
        // The retouch tool (heals true) gets an empty callback. The edges tool gets one that
        // queues the store's removePlainBackground through session->perform, so the session
        // reports isWorking until that step finishes.
        if (!heals) {
            remove = [this] { session->perform([this] { return store->removePlainBackground(projectId); }); };
        }
        inspector = std::make_unique<BrushInspector>(heals, window, remove);
        // A fixed size and a wait for exposure mean that later checks on isVisible and button
        // heights see a laid-out, shown widget.
        inspector->resize(280, 200);
        inspector->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
        return *inspector;
    }

    QUuid projectId;
    std::shared_ptr<EditorSession> session;
    PhotoWindowBinding window;
    std::unique_ptr<BrushInspector> inspector;
};

} // namespace

TEST_F(BrushInspectorTest, EachToolShowsItsOwnControls)
{
    struct Case {
        const char* tool;
        bool heals;
    };
    // Both tools run in one test. Each call to show() replaces the inspector of the previous case.
    for (const Case& tool : { Case { "retouch", true }, Case { "edges", false } }) {
        SCOPED_TRACE(tool.tool);
        BrushInspector& shown = show(tool.heals);
        // A null result from findChild means the control is absent for this tool, which is what
        // the retouch case expects of the mode picker and the remove button.
        const auto* picker = shown.findChild<QWidget*>(QStringLiteral("corvia.brush.mode"));
        const auto* remove = shown.findChild<QPushButton*>(QStringLiteral("corvia.remove-plain-background"));
        const auto* slider = shown.findChild<QSlider*>(QStringLiteral("corvia.slider.brush-size"));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->accessibleName(), QStringLiteral("Brush size"));
        // The size shows no number.
        EXPECT_TRUE(shown.sizeSlider()->readoutText().isEmpty());
        if (tool.heals) {
            EXPECT_EQ(picker, nullptr);
            EXPECT_EQ(remove, nullptr);
            ASSERT_NE(shown.hintLabel(), nullptr);
            EXPECT_EQ(shown.hintLabel()->text(),
                QStringLiteral("Brush over a small distraction to fill it from its surroundings."));
            EXPECT_TRUE(shown.hintLabel()->isVisible());
        } else {
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(shown.hintLabel(), nullptr);
            // A new window erases.
            EXPECT_TRUE(shown.eraseButton()->isChecked());
            EXPECT_EQ(shown.eraseButton()->text(), QStringLiteral("Erase"));
            EXPECT_FALSE(shown.restoreButton()->isChecked());
            EXPECT_EQ(shown.restoreButton()->text(), QStringLiteral("Restore"));
            ASSERT_NE(remove, nullptr);
            EXPECT_EQ(remove->text(), QStringLiteral("Remove Plain Backdrop"));
            // 44 is the minimum height the button must reach.
            EXPECT_GE(remove->height(), 44);
            // queryAccessibleInterface takes a non-const object pointer, hence the const_cast on
            // the found button.
            EXPECT_EQ(
                QAccessible::queryAccessibleInterface(const_cast<QPushButton*>(remove))->text(QAccessible::Description),
                QStringLiteral("For a product on one solid color. Details inside the product stay."));
        }
    }
}

TEST_F(BrushInspectorTest, TheBrushSizeStartsAtItsDefaultAndStopsAtBothEnds)
{
    BrushInspector& shown = show(false);
    RecipeSliderTrack* track = shown.sizeSlider()->track();
    // 0.035 is the starting radius the slider must show for a new window.
    EXPECT_DOUBLE_EQ(track->number(), 0.035);
    struct Case {
        Qt::Key key;
        double end;
    };
    // End must land on 0.15 and Home on 0.005. A further PageUp or PageDown then checks the clamp.
    // The result is read from the window state rather than the slider, so this also proves the
    // slider writes through.
    for (const Case& end : { Case { Qt::Key_End, 0.15 }, Case { Qt::Key_Home, 0.005 } }) {
        QTest::keyClick(track, end.key);
        // Further steps past the end stay there.
        QTest::keyClick(track, end.key == Qt::Key_End ? Qt::Key_PageUp : Qt::Key_PageDown);
        EXPECT_NEAR(window.state().brushRadius, end.end, 1e-12);
    }
}

TEST_F(BrushInspectorTest, SizeAndModeChangeNoPhotoAndOnlyRemovePlainBackdropQueuesAStep)
{
    BrushInspector& shown = show(false);
    // A snapshot of the library from before any control is touched, compared after the clicks to
    // show the photo is unchanged.
    const PhotoLibrary before = store->library();
    // One Right step moves the radius from 0.035 to 0.04, a step of 0.005.
    QTest::keyClick(shown.sizeSlider()->track(), Qt::Key_Right);
    // Three clicks switch to restore, back to erase, then to restore again, so the final mode is
    // restore.
    QTest::mouseClick(shown.restoreButton(), Qt::LeftButton);
    QTest::mouseClick(shown.eraseButton(), Qt::LeftButton);
    QTest::mouseClick(shown.restoreButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window.state().brushRadius, 0.04);
    EXPECT_EQ(window.state().edgeMode, BrushMode::restore);
    // Lets queued events run, so that work started by the clicks would already show in isWorking.
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->isWorking());
    EXPECT_EQ(store->library(), before);
    EXPECT_TRUE(processor->calls().isEmpty());

    // The remove button is the only control expected to start work. isWorking is true right after
    // the click, and the wait lets the removal finish before the processor call and the cutout
    // asset are checked.
    QTest::mouseClick(shown.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(session->isWorking());
    waitUntil([&] { return !session->isWorking(); });
    EXPECT_TRUE(processor->calls().contains(InMemoryPhotoProcessor::Call::removePlainBackground));
    EXPECT_TRUE(store->project(projectId)->edit.cutoutAsset.has_value());
}

TEST_F(BrushInspectorTest, TheEdgeModeAndSizeLastThroughATripToRetouch)
{
    // Each show() destroys the inspector returned before it. The restore click lands on an edges
    // inspector and End on a retouch one, and both changes survive in the shared window.
    QTest::mouseClick(show(false).restoreButton(), Qt::LeftButton);
    QTest::keyClick(show(true).sizeSlider()->track(), Qt::Key_End);
    BrushInspector& back = show(false);
    EXPECT_TRUE(back.restoreButton()->isChecked());
    EXPECT_DOUBLE_EQ(back.sizeSlider()->value(), 0.15);
    // The inspector follows a change made elsewhere in the window (another inspector, a menu).
    window.update([](PhotoWindowState& state) { state.edgeMode = BrushMode::erase; });
    EXPECT_TRUE(back.eraseButton()->isChecked());
}
