// The brush canvas over a real photo store whose in-memory processor records every stroke it is
// asked to apply and answers with a decodable photo: the points a drag takes, what is sent on
// release, the faded stroke, cancelled drags and images that cannot be shown.

#include "BrushCanvas.h"
#include "CanvasPlacement.h"
#include "EditorSession.h"
#include "PhotoError.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>

#include <mutex>

using namespace corvia;
using namespace corvia::testing;

namespace {

// The test processor, keeping each stroke as the store passed it on.
class StrokeRecordingProcessor final : public InMemoryPhotoProcessor {
public:
    // Records the stroke, then lets the base processor run. Held and failing brush calls set by
    // the tests therefore still apply, and only a successful result is replaced.
    QFuture<QByteArray> brush(
        const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop) override
    {
        {
            // The mutex guards the list between this call and strokes(), which the test reads
            // while steps are running.
            std::lock_guard lock(m_mutex);
            m_strokes.append(stroke);
        }
        // The result is a real photo, so the canvas can show the image that holds the stroke.
        return InMemoryPhotoProcessor::brush(image, original, stroke, stop).then([](const QByteArray&) {
            return productPhoto("PNG", QSize(320, 240), 60);
        });
    }
    // Returns a copy taken under the lock, so the caller can read it while more strokes are
    // appended.
    QList<BrushStroke> strokes() const
    {
        std::lock_guard lock(m_mutex);
        return m_strokes;
    }

private:
    mutable std::mutex m_mutex;
    QList<BrushStroke> m_strokes;
};

// The sample photo as an image of 320 × 240 pixels, drawn at 400 × 300 points.
constexpr QSize drawn(400, 300);

// Fixture for a canvas over a real store whose processor is the recording one. The first photo has
// working and cut-out images of 320 × 240 pixels, plus an undecodable asset named Broken.png.
class BrushCanvasTest : public StoreTest {
protected:
    void SetUp() override
    {
        PhotoProject& photo = stored.projects.first();
        // The cut-out is given to the stored photo before the storage is built from `stored`, so
        // the loaded library has it and the restore and erase modes have a cut-out to paint.
        photo.edit.cutoutAsset = QStringLiteral("Mug-cutout.png");
        storage = std::make_shared<GatedStorage>(stored);
        recorder = std::make_shared<StrokeRecordingProcessor>();
        // The base fixture's processor and `recorder` are the same object: setHeld and setFailure
        // act on the processor whose strokes are read.
        processor = recorder;
        permissions = std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {
            { PermissionKit::SystemPermission::documentsFolder, { PermissionKit::PermissionState::granted, {} } } });
        sink = std::make_shared<RecordingSink>();
        store = std::make_unique<PhotoStore>(
            storage, processor, permissions, std::make_shared<InMemoryPhotoSaver>(), sink);
        drive(store->load());
        ASSERT_TRUE(store->isReady());
        // The image bytes are stored after load(). Only the canvas reads them.
        storage->inner().putAsset(photo.edit.workingAsset, productPhoto("PNG", QSize(320, 240), 10));
        storage->inner().putAsset(*photo.edit.cutoutAsset, productPhoto("PNG", QSize(320, 240), 30));
        storage->inner().putAsset(QStringLiteral("Broken.png"), "not an image");
        projectId = photo.id;
        session = EditorSession::create(*store, projectId);
    }
    // The canvas goes first so it no longer reacts to the store. Unholding the processor lets any
    // held brush step finish, and settle() waits for it before the session and store are released.
    void TearDown() override
    {
        canvas.reset();
        processor->setHeld(false);
        settle();
        session.reset();
        StoreTest::TearDown();
    }

    // Reads what the store holds, not the session's draft, so the checks only see results that
    // have been applied.
    EditSnapshot storedEdit() const { return store->project(projectId)->edit; }

    // A canvas offered 400 × 300 points, shown, with its image decoded (unless `waits` is false).
    void showCanvas(BrushMode mode = BrushMode::heal, double radius = 0.035, bool waits = true)
    {
        // paintedAsset picks the cut-out or the working image by mode and edit, as
        // EachToolPaintsItsModeOnItsImage shows.
        showCanvasOf(BrushCanvas::paintedAsset(storedEdit(), mode), mode, radius, waits);
    }
    void showCanvasOf(const QString& source, BrushMode mode, double radius, bool waits)
    {
        canvas = std::make_unique<BrushCanvas>(*store, session, source, mode, radius);
        // The widget is the image area plus the shadow margins. The 320 × 240 image is then drawn
        // at 400 × 300 points, a scale of 1.25, and the assertion below checks it.
        canvas->resize(drawn.width() + 2 * CanvasMetrics::shadowMarginSide,
            drawn.height() + CanvasMetrics::shadowMarginTop + CanvasMetrics::shadowMarginBottom);
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        if (waits) {
            // `loaded` matching `source` means the image for this source has been decoded and is
            // being shown.
            waitUntil([&] { return canvas->loaded() == source; });
            ASSERT_EQ(canvas->imageRect().size(), QSizeF(drawn));
        }
    }
    // A point of the drawn image in the widget's coordinates.
    QPoint at(double x, double y) const
    {
        // Maps fractions of the drawn image to widget points. For example, at(0.25, 0.5) is left +
        // 100 and top + 150 for a 400 × 300 area, rounded to whole points.
        const QRectF area = canvas->imageRect();
        return QPointF(area.left() + x * area.width(), area.top() + y * area.height()).toPoint();
    }
    void press(QPoint point) { QTest::mousePress(canvas.get(), Qt::LeftButton, {}, point); }
    void move(QPoint point) { QTest::mouseMove(canvas.get(), point); }
    void release(QPoint point) { QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, point); }
    // Waits for every queued step to have run.
    void finishSteps()
    {
        // processEvents first delivers what the release queued; without it, the wait could see an
        // idle session before the step was even queued.
        QCoreApplication::processEvents();
        waitUntil([&] { return !session->isWorking() && !store->isBusy(); });
    }

    QUuid projectId;
    std::shared_ptr<StrokeRecordingProcessor> recorder;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<BrushCanvas> canvas;
};

void expectPoint(const PhotoPoint& point, double x, double y)
{
    // Points come from whole widget points, one of which is 1/400 or 1/300 of the image, so a
    // tolerance of 0.01 absorbs the rounding.
    EXPECT_NEAR(point.x, x, 0.01);
    EXPECT_NEAR(point.y, y, 0.01);
}

} // namespace

TEST_F(BrushCanvasTest, AClickWithoutMovementQueuesAStrokeOfOnePoint)
{
    showCanvas(BrushMode::heal, 0.035);
    press(at(0.25, 0.5));
    // A press alone takes a point. The release below takes none, so a click sends a stroke of one
    // point.
    ASSERT_EQ(canvas->points().size(), 1);
    release(at(0.25, 0.5));
    EXPECT_TRUE(canvas->points().isEmpty());
    // submitted() holds the points of the stroke sent and still drawn, as the faded stroke.
    EXPECT_EQ(canvas->submitted().size(), 1);
    finishSteps();

    ASSERT_EQ(recorder->strokes().size(), 1);
    const BrushStroke sent = recorder->strokes().first();
    ASSERT_EQ(sent.points.size(), 1);
    expectPoint(sent.points.first(), 0.25, 0.5);
    EXPECT_EQ(sent.radius, 0.035);
    EXPECT_EQ(sent.mode, BrushMode::heal);
}

TEST_F(BrushCanvasTest, PointsDraggedOutsideTheImageClampToItsEdges)
{
    showCanvas();
    press(at(0.5, 0.5));
    // Beyond the top left corner, into the shadow margin and past the widget's own edge.
    move(QPoint(2, 2));
    // Both the point in the shadow margin and the one outside the widget clamp to the top left
    // corner, (0, 0).
    move(QPoint(-80, -40));
    move(at(0.5, 1.2));
    // The release lands outside the window.
    release(QPoint(drawn.width() + 200, drawn.height() + 200));
    finishSteps();

    ASSERT_EQ(recorder->strokes().size(), 1);
    const QList<PhotoPoint> points = recorder->strokes().first().points;
    // Four points: the press and three moves. The release outside adds none. y = 1.2 is clamped to
    // the bottom edge, 1.
    ASSERT_EQ(points.size(), 4);
    expectPoint(points[0], 0.5, 0.5);
    EXPECT_EQ(points[1], (PhotoPoint { 0, 0 }));
    EXPECT_EQ(points[2], (PhotoPoint { 0, 0 }));
    EXPECT_EQ(points[3].y, 1);
}

TEST_F(BrushCanvasTest, ADragTakesNoPointsWhileABrushOperationRunsAndThoseAfterItFormTheStroke)
{
    showCanvas();
    // The processor holds the first brush step, so the store stays busy through the next two
    // drags.
    processor->setHeld(true);
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at(0.1, 0.1));
    waitUntil([&] { return store->isBusy(); });

    // A whole drag while the first stroke is applied draws and queues nothing.
    press(at(0.2, 0.2));
    move(at(0.3, 0.3));
    // While the store is busy, moves add no points.
    EXPECT_TRUE(canvas->points().isEmpty());
    release(at(0.3, 0.3));

    // A drag through the end of the operation: only what follows the end counts.
    press(at(0.4, 0.4));
    move(at(0.45, 0.45));
    // The operation ends in the middle of this drag. Points taken after that form the stroke even
    // though the press came before.
    processor->setHeld(false);
    finishSteps();
    move(at(0.6, 0.6));
    move(at(0.7, 0.7));
    release(at(0.7, 0.7));
    finishSteps();

    const QList<BrushStroke> strokes = recorder->strokes();
    // Two strokes: the first click and the end of the last drag. The drag made entirely during the
    // operation sent nothing.
    ASSERT_EQ(strokes.size(), 2);
    ASSERT_EQ(strokes[1].points.size(), 2);
    expectPoint(strokes[1].points[0], 0.6, 0.6);
    expectPoint(strokes[1].points[1], 0.7, 0.7);
}

TEST_F(BrushCanvasTest, TheStrokeIsDrawnAtTheBrushSizeOfTheMomentAndSentWithTheSizeAtRelease)
{
    // A stroke along the middle of the image; its drawn width is measured down the middle.
    showCanvas(BrushMode::erase, 0.05);
    // The image before any stroke, to compare against pixel by pixel.
    const QImage bare = canvas->grab().toImage();
    press(at(0.2, 0.5));
    move(at(0.8, 0.5));

    struct Case {
        double radius;
        int width;
    };
    // Both widths are twice the radius times 300, the drawn image's height: 0.05 gives 30 points,
    // and 0.1 gives 60.
    for (const Case& size : { Case { 0.05, 30 }, Case { 0.1, 60 } }) {
        SCOPED_TRACE(size.radius);
        canvas->setRadius(size.radius);
        EXPECT_NEAR(canvas->strokeWidth(), size.width, 1e-9);
        const QImage painted = canvas->grab().toImage();
        // The grab is in device pixels, so the column is scaled by the device pixel ratio, and so
        // is the count of covered rows below.
        const int x = at(0.5, 0.5).x() * painted.devicePixelRatio();
        int covered = 0;
        for (int y = 0; y < painted.height(); ++y)
            covered += painted.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
        // Antialiasing may touch one more row at each edge.
        EXPECT_NEAR(covered / painted.devicePixelRatio(), size.width, 2);
    }
    release(at(0.8, 0.5));
    finishSteps();
    ASSERT_EQ(recorder->strokes().size(), 1);
    // The stroke is sent with the radius set last, not the one at the press.
    EXPECT_EQ(recorder->strokes().first().radius, 0.1);
}

TEST_F(BrushCanvasTest, EachToolPaintsItsModeOnItsImage)
{
    struct Case {
        const char* tool;
        BrushMode mode;
        bool paintsCutout;
        QString label;
    };
    // Restoring first: healing replaces the cut-out.
    for (const Case& tool : {
             Case { "edges, restoring", BrushMode::restore, true, QStringLiteral("Edges canvas") },
             Case { "retouch", BrushMode::heal, false, QStringLiteral("Retouch canvas") },
         }) {
        SCOPED_TRACE(tool.tool);
        const EditSnapshot before = storedEdit();
        const QString source = BrushCanvas::paintedAsset(before, tool.mode);
        // Restore paints the cut-out and heal paints the working image.
        EXPECT_EQ(source, tool.paintsCutout ? *before.cutoutAsset : before.workingAsset);

        showCanvasOf(source, tool.mode, 0.035, true);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(canvas.get());
        EXPECT_EQ(accessible->text(QAccessible::Name), tool.label);
        EXPECT_EQ(accessible->text(QAccessible::Description), BrushCanvas::accessibilityHint());
        EXPECT_EQ(canvas->objectName(), QStringLiteral("corvia.brush.canvas"));

        const qsizetype strokes = recorder->strokes().size();
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at(0.5, 0.5));
        finishSteps();
        ASSERT_EQ(recorder->strokes().size(), strokes + 1);
        EXPECT_EQ(recorder->strokes().last().mode, tool.mode);
        const EditSnapshot after = storedEdit();
        // Only healing produces a new working image, and the restore pass produces a new cut-out.
        EXPECT_EQ(after.workingAsset != before.workingAsset, !tool.paintsCutout);
        if (tool.paintsCutout) {
            EXPECT_NE(after.cutoutAsset, before.cutoutAsset);
        }
        canvas.reset();
    }
    // The edges tool on a photo without a cut-out paints on the working photo.
    EditSnapshot uncut = storedEdit();
    uncut.cutoutAsset.reset();
    EXPECT_EQ(BrushCanvas::paintedAsset(uncut, BrushMode::erase), uncut.workingAsset);
}

TEST_F(BrushCanvasTest, CarriesNoLabelHintOrIdentifierWhileTheProgressIndicatorShows)
{
    // Asset reads are held, so the canvas has no image yet.
    storage->hold(GatedStorage::Call::readAsset);
    showCanvas(BrushMode::restore, 0.035, false);
    EXPECT_FALSE(canvas->hasImage());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(canvas.get());
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(accessible->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(canvas->objectName().isEmpty());
    // Nothing to paint on: a press takes no point.
    press(QPoint(200, 150));
    release(QPoint(200, 150));
    EXPECT_TRUE(canvas->submitted().isEmpty());

    storage->release(GatedStorage::Call::readAsset);
    waitUntil([&] { return canvas->hasImage(); });
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Edges canvas"));
    EXPECT_EQ(canvas->objectName(), QStringLiteral("corvia.brush.canvas"));
}

TEST_F(BrushCanvasTest, TheFadedStrokeStaysUntilTheImageWithItsResultIsShown)
{
    // The editor stage follows the photo: a new working photo becomes the canvas's source. The
    // canvas's own reading of it is held, so the session goes idle before the image arrives.
    showCanvas(BrushMode::heal);
    const QString first = canvas->source();
    // Stands in for the editor stage: when a stroke's result makes a new painted asset, the canvas
    // switches to it. The read is held before the switch so the new image stays pending.
    QObject::connect(store.get(), &PhotoStore::libraryChanged, canvas.get(), [&] {
        const QString painted = BrushCanvas::paintedAsset(storedEdit(), BrushMode::heal);
        if (painted != canvas->source()) {
            storage->hold(GatedStorage::Call::readAsset);
            canvas->setSource(painted);
        }
    });
    press(at(0.3, 0.3));
    move(at(0.4, 0.3));
    release(at(0.4, 0.3));
    // Two submitted points: the press and the one move.
    EXPECT_EQ(canvas->submitted().size(), 2);
    finishSteps();
    ASSERT_NE(canvas->source(), first);
    // The session is idle, but the canvas still shows the old image, and the faded stroke stays on
    // it.
    EXPECT_EQ(canvas->loaded(), first);
    EXPECT_EQ(canvas->submitted().size(), 2);

    storage->release(GatedStorage::Call::readAsset);
    waitUntil([&] { return canvas->loaded() == canvas->source(); });
    // The faded stroke goes only once the image holding its result is shown.
    EXPECT_TRUE(canvas->submitted().isEmpty());

    // A stroke that fails leaves the image as it was: the faded stroke goes when the session is
    // idle again.
    processor->setFailure(InMemoryPhotoProcessor::Call::brush, std::make_exception_ptr(PhotoError::unreadableImage()));
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at(0.6, 0.6));
    EXPECT_EQ(canvas->submitted().size(), 1);
    finishSteps();
    EXPECT_TRUE(canvas->submitted().isEmpty());
    EXPECT_TRUE(store->errorMessage().has_value());
}

TEST_F(BrushCanvasTest, ACancelledDragDiscardsItsPointsAndTheNextDragStartsClean)
{
    struct Case {
        const char* name;
        std::function<void()> cancel;
    };
    // Each case ends a drag without a normal release. Every one must clear the points, and
    // whatever ends the drag afterwards must submit nothing.
    const QList<Case> cancels {
        { "mouse grab lost",
            [this] {
                QEvent ungrab(QEvent::UngrabMouse);
                QCoreApplication::sendEvent(canvas.get(), &ungrab);
            } },
        { "release delivered elsewhere",
            [this] {
                // A move with no button held: the button went up without the release reaching the
                // canvas.
                QMouseEvent moved(QEvent::MouseMove, QPointF(at(0.5, 0.5)), QPointF(at(0.5, 0.5)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(canvas.get(), &moved);
            } },
        { "window deactivated",
            [this] {
                QEvent deactivate(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(canvas.get(), &deactivate);
            } },
        { "focus taken away",
            [this] {
                QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
                QCoreApplication::sendEvent(canvas.get(), &out);
            } },
        { "Escape", [this] { QTest::keyClick(canvas.get(), Qt::Key_Escape); } },
        { "canvas hidden",
            [this] {
                // Hiding the canvas cancels the drag; it is shown again so the next drag can run.
                canvas->hide();
                canvas->show();
            } },
    };
    showCanvas(BrushMode::erase);
    for (const Case& cancelled : cancels) {
        SCOPED_TRACE(cancelled.name);
        const qsizetype before = recorder->strokes().size();
        press(at(0.1, 0.1));
        move(at(0.2, 0.2));
        ASSERT_EQ(canvas->points().size(), 2);
        cancelled.cancel();
        EXPECT_TRUE(canvas->points().isEmpty());
        // Whatever ends the cancelled drag submits nothing.
        move(at(0.3, 0.3));
        release(at(0.3, 0.3));
        finishSteps();
        EXPECT_EQ(recorder->strokes().size(), before);

        // After the cancel, a fresh drag is sent with only its own two points.
        press(at(0.8, 0.8));
        move(at(0.9, 0.9));
        release(at(0.9, 0.9));
        finishSteps();
        ASSERT_EQ(recorder->strokes().size(), before + 1);
        const QList<PhotoPoint> points = recorder->strokes().last().points;
        ASSERT_EQ(points.size(), 2);
        expectPoint(points[0], 0.8, 0.8);
        expectPoint(points[1], 0.9, 0.9);
    }
}

TEST_F(BrushCanvasTest, EscapeDuringAStrokeCancelsItBeforeTheWindowsEscapeKey)
{
    // The library window leaves the editor on Escape; a stroke under way takes the key first.
    showCanvas(BrushMode::erase);
    canvas->activateWindow();
    // Activation is awaited, with a long timeout, so the key events go through the window's
    // shortcut handling.
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas.get(), 60'000));
    int windowEscapes = 0;
    // An Escape shortcut on the canvas's window, counting how often the window itself gets the
    // key.
    QShortcut escape(QKeySequence(Qt::Key_Escape), canvas.get());
    QObject::connect(&escape, &QShortcut::activated, [&windowEscapes] { ++windowEscapes; });

    press(at(0.1, 0.1));
    move(at(0.2, 0.2));
    // During a stroke, Escape cancels the stroke and never reaches the shortcut.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_TRUE(canvas->points().isEmpty());
    EXPECT_EQ(windowEscapes, 0);

    release(at(0.2, 0.2));
    // With no stroke under way, Escape reaches the shortcut as usual.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
}

TEST_F(BrushCanvasTest, AnImageThatCannotBeReadOrDecodedLeavesTheViewAsItWas)
{
    // Before the first image: the progress indicator stays.
    showCanvasOf(QStringLiteral("Broken.png"), BrushMode::heal, 0.035, false);
    // Broken.png is stored but cannot be decoded, so the fixed wait gives the load time to fail
    // and no image ever appears.
    QTest::qWait(300);
    EXPECT_FALSE(canvas->hasImage());

    // After one: the previous image stays, and strokes still go to the photo.
    const QString working = stored.projects.first().edit.workingAsset;
    canvas->setSource(working);
    waitUntil([&] { return canvas->loaded() == working; });
    // Missing.png was never stored, so its read fails instead of its decoding. In both cases the
    // shown image and its name stay.
    for (const QString& bad : { QStringLiteral("Broken.png"), QStringLiteral("Missing.png") }) {
        SCOPED_TRACE(bad.toStdString());
        canvas->setSource(bad);
        QTest::qWait(300);
        EXPECT_EQ(canvas->loaded(), working);
        EXPECT_FALSE(canvas->imageRect().isEmpty());
        EXPECT_EQ(canvas->objectName(), QStringLiteral("corvia.brush.canvas"));
    }
}

TEST_F(BrushCanvasTest, AStrokeOfTwentyThousandPointsIsSentWhole)
{
    showCanvas();
    press(at(0, 0));
    constexpr int moves = 20000;
    for (int index = 1; index <= moves; ++index) {
        // x cycles through 0 to 0.999 every 1000 moves while y rises from 0 to 1, so successive
        // points differ.
        const QPointF point(at(double(index % 1000) / 1000, double(index) / moves));
        // Events are sent directly with the left button held, which avoids the time of 20,000
        // QTest moves.
        QMouseEvent moved(QEvent::MouseMove, point, point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &moved);
    }
    // One point for the press and one for each move.
    EXPECT_EQ(canvas->points().size(), moves + 1);
    // The stroke of 20,001 points is painted once before the release.
    canvas->repaint();
    release(at(1, 1));
    finishSteps();
    ASSERT_EQ(recorder->strokes().size(), 1);
    EXPECT_EQ(recorder->strokes().first().points.size(), moves + 1);
}

TEST(BrushCanvasStroke, ThePathMovesToTheFirstPointAndLinesToTheRest)
{
    const QSizeF size(200, 100);
    // No points give an empty path.
    EXPECT_TRUE(BrushCanvas::stroke({}, size).isEmpty());
    const QPainterPath one = BrushCanvas::stroke({ { 0.5, 0.5 } }, size);
    ASSERT_EQ(one.elementCount(), 1);
    EXPECT_TRUE(one.elementAt(0).isMoveTo());
    // Fractions are scaled by the size: (0.5, 0.5) in 200 × 100 becomes (100, 50).
    EXPECT_EQ(QPointF(one.elementAt(0)), QPointF(100, 50));
    const QPainterPath three = BrushCanvas::stroke({ { 0, 0 }, { 1, 0 }, { 1, 1 } }, size);
    ASSERT_EQ(three.elementCount(), 3);
    EXPECT_TRUE(three.elementAt(1).isLineTo());
    // The corner (1, 1) maps to (200, 100), the full size.
    EXPECT_EQ(QPointF(three.elementAt(2)), QPointF(200, 100));
}
