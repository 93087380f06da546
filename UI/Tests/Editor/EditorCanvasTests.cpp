// The editor canvas over a real photo store whose in-memory processor renders each layer as a
// bitmap of the recipe's canvas: keys, drags, drops, accessibility, the shape kept while a new
// one renders, and the decoded backdrop.

#include "EditorCanvas.h"
#include "EditorCanvasAccessible.h"
#include "EditorSession.h"
#include "RealStoreSupport.h"
#include "SensoryFeedback.h"
#include "StoreTestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace corvia;
using namespace corvia::testing;
using ProcessorCall = InMemoryPhotoProcessor::Call;

namespace {

// Counts aligned() calls. The drag test uses it to show that feedback fires once when a drag
// enters the snap, not on every move within it.
class AlignmentFeedback final : public InterfaceComponents::SensoryFeedback {
public:
    void aligned() override { ++alignments; }
    int alignments = 0;
};

// Runs each test over a store with a held-capable in-memory processor and one project. runtime and
// files are temporary folders for the inbox and for files to drop.
class EditorCanvasTest : public StoreTest {
protected:
    void SetUp() override
    {
        // Dropped files are copied into an inbox of our own.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Pointing the runtime directory at a temporary folder puts inbox copies where
        // inboxBatches can list them. The saved value is put back in TearDown.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // The first photo has a cut-out, so colour backgrounds show at once.
        PhotoProject& photo = stored.projects.first();
        // The cut-out is set on the stored project before openStore, so the store opens with it.
        photo.edit.cutoutAsset = QStringLiteral("Mug-cutout.png");
        openStore();
        // Working and cut-out assets get short byte strings. The original gets a real product
        // photo, because the original loader must load it.
        storage->inner().putAsset(photo.edit.workingAsset, "W");
        storage->inner().putAsset(*photo.edit.cutoutAsset, "C");
        storage->inner().putAsset(photo.originalAsset, productPhoto());
        projectId = photo.id;
        // The session is created only after the store is open and the project id is known.
        session = EditorSession::create(*store, projectId);
    }
    // Order matters here. The canvas goes before the session it uses. Releasing the processor lets
    // a held render finish, settle lets pending work drain, and only then are the session, the
    // store and the environment torn down.
    void TearDown() override
    {
        // Clears any feedback a test installed, so later tests start with none.
        InterfaceComponents::SensoryFeedback::install(nullptr);
        canvas.reset();
        processor->setHeld(false);
        settle();
        session.reset();
        StoreTest::TearDown();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    // Reads what the store holds, as opposed to the session's draft.
    EditSnapshot storedEdit() const { return store->project(projectId)->edit; }

    // A canvas offered 400 × 400 points, shown, whose first subject picture has arrived.
    void showCanvas(bool dropsLogo = false)
    {
        // The canvas starts from the stored edit and the project's original asset. dropsLogo
        // selects whether a drop becomes the logo.
        canvas = std::make_unique<EditorCanvas>(
            *store, session, storedEdit(), store->project(projectId)->originalAsset, false, dropsLogo);
        // Adding the shadow margins leaves a contents rectangle of exactly 400 × 400, which the
        // next line checks. All point arithmetic in the tests relies on that.
        canvas->resize(400 + 2 * CanvasMetrics::shadowMarginSide,
            400 + CanvasMetrics::shadowMarginTop + CanvasMetrics::shadowMarginBottom);
        ASSERT_EQ(canvas->contentsRect().size(), QSize(400, 400));
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        // Waits for the first subject render so canvasRect reflects a rendered picture.
        waitUntil([&] { return canvas->subjectRenderer().rendered().has_value(); });
    }
    // Counts renderLayer calls to the in-memory processor. This is how the tests prove that a
    // gesture or a held shape causes, or doesn't cause, a render.
    qsizetype renders() const { return processor->calls().count(ProcessorCall::renderLayer); }
    // Saves the draft and waits for the store to hold it, with the canvas following the edit.
    void commitDraft(const EditRecipe& draft)
    {
        // The wait needs both the stored recipe to match and the session to be idle. setEdit then
        // hands the canvas that stored edit.
        session->setDraft(draft);
        session->commit();
        waitUntil([&] { return storedEdit().recipe == draft && !session->isWorking(); });
        canvas->setEdit(storedEdit());
    }
    QString writeFile(const QString& name, qint64 size, const QByteArray& content = {})
    {
        // The content is written first, then the file is grown to the requested size. So "EDGE"
        // leads an 80,000,000-byte file.
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Sparse: a file of 80 MB costs nothing to make.
        EXPECT_TRUE(file.resize(std::max<qint64>(size, content.size())));
        return path;
    }
    void drop(const QStringList& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        // Drag-enter and drop are sent straight to the canvas. Enter must be accepted and mark the
        // canvas as a drop target, and the drop clears that mark.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(canvas->isDropTargeted());
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &dropped);
        EXPECT_FALSE(canvas->isDropTargeted());
    }
    // A rectangle of the offered area in the canvas widget's coordinates.
    QRectF offered(const QRectF& rect) const { return rect.translated(canvas->contentsRect().topLeft()); }
    // Lists batch folders in the inbox under runtime. The drop tests compare these lists to check
    // that copies are cleaned up.
    QStringList inboxBatches() const
    {
        return QDir(runtime.filePath(QStringLiteral("com.vexlo.corvia/Received")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // runtime holds the inbox and files holds the files the tests drop.
    QTemporaryDir runtime;
    QTemporaryDir files;
    QUuid projectId;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<EditorCanvas> canvas;

private:
    QByteArray m_savedRuntime;
};

} // namespace

TEST_F(EditorCanvasTest, KeysStepTheDraftAndQueueACommitAndOthersPassOn)
{
    showCanvas();
    canvas->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas.get()));
    // The click gives the canvas focus, so the key events below reach it.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_TRUE(canvas->hasFocus());

    // Right moves x by the small step, from 0.5 to 0.51, and queues a commit at once.
    QTest::keyClick(canvas.get(), Qt::Key_Right);
    EXPECT_NEAR(session->draft().position.x, 0.51, 1e-9);
    EXPECT_TRUE(session->isWorking());
    // Waits for that commit to reach the store before the next key.
    waitUntil([&] { return storedEdit().recipe.position == session->draft().position; });

    // An auto-repeat with Shift takes the large step.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier, QString(), true);
    // Shift with an auto-repeated Down is still accepted and takes the large step: y goes from 0.5
    // to 0.55.
    QCoreApplication::sendEvent(canvas.get(), &repeat);
    EXPECT_TRUE(repeat.isAccepted());
    EXPECT_NEAR(session->draft().position.y, 0.55, 1e-9);

    // A letter is left to the widgets around the canvas, and changes nothing.
    const EditRecipe before = session->draft();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(canvas.get(), &letter);
    // Left unaccepted, the key goes on to the parent widgets.
    EXPECT_FALSE(letter.isAccepted());
    EXPECT_EQ(session->draft(), before);
}

TEST_F(EditorCanvasTest, ADragMovesThePictureOnScreenAndWritesTheDraftOnlyAtItsEnd)
{
    AlignmentFeedback feedback;
    InterfaceComponents::SensoryFeedback::install(&feedback);
    showCanvas();
    // A drag from the shadow's margin, outside the drawn canvas, is no gesture.
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(canvas.get(), QPoint(100, 100));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(canvas->placement());
    EXPECT_FALSE(session->isWorking());

    EditRecipe start = session->draft();
    // The test starts from (0.2, 0.2) and waits for its render. That gives the render count a
    // stable baseline.
    start.position = { 0.2, 0.2 };
    commitDraft(start);
    waitUntil([&] { return canvas->subjectRenderer().rendered()->recipe.position == start.position; });
    const qsizetype rendersBefore = renders();
    // With the canvas filling the 400-point area, 40 points equal 0.1 of the width, so x goes from
    // 0.2 to 0.3.
    ASSERT_EQ(canvas->canvasRect(), offered(QRectF(0, 0, 400, 400)));

    const QPoint press(80, 80);
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, press);
    QTest::mouseMove(canvas.get(), press + QPoint(40, 0));
    ASSERT_TRUE(canvas->placement());
    EXPECT_NEAR(canvas->placement()->position.x, 0.3, 1e-9);
    EXPECT_FALSE(canvas->placement()->snapsX);
    // Within 6 points of the vertical centre line: snapped, one feedback.
    QTest::mouseMove(canvas.get(), press + QPoint(118, 0));
    EXPECT_EQ(canvas->placement()->position.x, 0.5);
    EXPECT_TRUE(canvas->placement()->snapsX);
    // At 122 points x would be 0.505, still 2 points off centre. It stays snapped, and no second
    // feedback fires.
    QTest::mouseMove(canvas.get(), press + QPoint(122, 0));
    EXPECT_TRUE(canvas->placement()->snapsX);
    EXPECT_EQ(feedback.alignments, 1);
    // The accessibility value follows the live placement. y at 0.2 reads as above center, and the
    // scale is still the default 85 percent.
    EXPECT_EQ(canvas->accessibilityValue(), QStringLiteral("Product centered, above center, 85 percent size"));
    // Paints the canvas mid-gesture to exercise drawing the placement and snap.
    canvas->grab();

    // Nothing is written or rendered while the gesture runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(session->draft().position, start.position);
    EXPECT_FALSE(session->isWorking());
    EXPECT_EQ(renders(), rendersBefore);

    // The end point, 160 and 40 points from the press, gives x 0.2 + 0.4 = 0.6 and y 0.2 + 0.1 =
    // 0.3. Only the release writes the draft and queues the commit.
    QTest::mouseMove(canvas.get(), press + QPoint(160, 40));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, press + QPoint(160, 40));
    EXPECT_FALSE(canvas->placement());
    EXPECT_NEAR(session->draft().position.x, 0.6, 1e-9);
    EXPECT_NEAR(session->draft().position.y, 0.3, 1e-9);
    EXPECT_TRUE(session->isWorking());
    // The end point is off centre, so the feedback count stays at one.
    waitUntil([&] { return canvas->subjectRenderer().rendered()->recipe.position == session->draft().position; });
    EXPECT_EQ(feedback.alignments, 1);
}

TEST_F(EditorCanvasTest, APinchOfTheTouchpadResizesAboutThePositionAndCommitsAtItsEnd)
{
    showCanvas();
    // Sends a two-finger native gesture at the canvas centre with the given value.
    const auto pinch = [&](Qt::NativeGestureType type, qreal value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 200),
            QPointF(200, 200), canvas->mapToGlobal(QPointF(200, 200)), value, QPointF());
        QCoreApplication::sendEvent(canvas.get(), &event);
    };
    pinch(Qt::BeginNativeGesture, 0);
    // A change this small makes no placement on its own. Yet it is still counted: the next scale
    // is 0.85 × 1.005 × 1.5.
    pinch(Qt::ZoomNativeGesture, 0.005); // below the threshold
    EXPECT_FALSE(canvas->placement());
    pinch(Qt::ZoomNativeGesture, 0.5);
    ASSERT_TRUE(canvas->placement());
    EXPECT_NEAR(canvas->placement()->scale, 0.85 * 1.005 * 1.5, 1e-9);
    EXPECT_EQ(session->draft().scale, 0.85);
    // Another factor of 2 would pass 2.56, so the scale is clamped to the largest size, 2.
    pinch(Qt::ZoomNativeGesture, 1.0); // stops at the largest size
    EXPECT_EQ(canvas->placement()->scale, 2);
    // The end of the gesture writes scale 2 to the draft and queues a commit. The position stays
    // at the centre.
    pinch(Qt::EndNativeGesture, 0);
    EXPECT_FALSE(canvas->placement());
    EXPECT_EQ(session->draft().scale, 2);
    EXPECT_EQ(session->draft().position, PhotoPoint::center());
    EXPECT_TRUE(session->isWorking());
}

TEST_F(EditorCanvasTest, WhileTheOriginalShowsDragsDoNothingButKeysStillMove)
{
    showCanvas();
    const QString original = store->project(projectId)->originalAsset;
    // Showing the original switches the accessibility label and loads the project's original
    // asset.
    canvas->setShowsOriginal(true);
    EXPECT_EQ(canvas->accessibilityLabel(), QStringLiteral("Original photo"));
    waitUntil([&] { return canvas->originalLoader().loaded().has_value(); });
    EXPECT_EQ(canvas->originalLoader().loaded()->asset, original);

    // With the original showing, a drag creates no placement and leaves the position at the
    // centre.
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(canvas.get(), QPoint(200, 100));
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_FALSE(canvas->placement());
    EXPECT_EQ(session->draft().position, PhotoPoint::center());

    // Keys still move the draft: Left takes x from 0.5 to 0.49.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas.get(), &left);
    EXPECT_NEAR(session->draft().position.x, 0.49, 1e-9);

    // The decoded original stays for the next comparison.
    canvas->setShowsOriginal(false);
    EXPECT_EQ(canvas->accessibilityLabel(), QStringLiteral("Product photo"));
    ASSERT_TRUE(canvas->originalLoader().loaded());
    EXPECT_EQ(canvas->originalLoader().loaded()->asset, original);
}

TEST_F(EditorCanvasTest, DroppedFilesAreRefusedAbove80MBAndTakenAtExactly80MB)
{
    showCanvas();
    const EditRecipe before = session->draft();
    // One byte over 80,000,000, so the limit is counted in decimal bytes.
    const QString big = writeFile(QStringLiteral("big.png"), 80'000'001);
    drop({ big });
    // The refusal arrives as a store message naming the file. The draft is untouched and nothing
    // is queued.
    waitUntil([&] { return store->errorMessage().has_value(); });
    EXPECT_EQ(store->errorMessage(), QStringLiteral("big.png is larger than 80 MB."));
    EXPECT_EQ(session->draft(), before);
    EXPECT_FALSE(session->isWorking());
    // The inbox copy is gone; the dropped file itself stays.
    EXPECT_TRUE(inboxBatches().isEmpty());
    EXPECT_TRUE(QFile::exists(big));

    // A file that cannot be copied or read ends in a message too.
    store->setErrorMessage(std::nullopt);
    // The path was never written, so the copy or the read fails.
    drop({ files.filePath(QStringLiteral("gone.png")) });
    waitUntil([&] { return store->errorMessage().has_value(); });
    EXPECT_TRUE(store->errorMessage()->contains(QStringLiteral("gone.png")));
    EXPECT_FALSE(session->isWorking());

    // (A failed copy leaves its empty batch folder to the next launch's clean-up.)
    const QStringList batches = inboxBatches();
    store->setErrorMessage(std::nullopt);
    // Exactly 80,000,000 bytes is accepted.
    const QString edge = writeFile(QStringLiteral("edge.png"), 80'000'000, "EDGE");
    drop({ edge });
    // A dropped file with the logo tool off becomes an image background.
    waitUntil([&] { return storedEdit().recipe.background == PhotoBackground::image; });
    const QByteArray stored = storage->inner().assets().value(*storedEdit().recipe.backgroundAsset);
    // The stored asset is the in-memory processor's normalized output: the "normalized:" prefix
    // followed by the file's bytes.
    EXPECT_EQ(stored.size(), 80'000'000 + qsizetype(qstrlen("normalized:")));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // Waits for the batch folder of this successful drop to be removed, leaving the folders that
    // existed before it.
    waitUntil([&] { return inboxBatches() == batches; });
    EXPECT_TRUE(QFile::exists(edge));
}

TEST_F(EditorCanvasTest, ADropWithTheBrandToolBecomesTheLogoWhateverToolRunsItsStep)
{
    showCanvas(true);
    const QString logo = writeFile(QStringLiteral("logo.png"), 0, "LOGO");
    const QString other = writeFile(QStringLiteral("other.png"), 0, "OTHER");
    // Two files are dropped while the logo tool is on.
    drop({ logo, other });
    // The tool and the draft change before the step runs: the tool of the drop decides, and the
    // step saves the draft of its own start.
    canvas->setDropsLogo(false);
    EditRecipe changed = session->draft();
    changed.exposure = 0.9;
    session->setDraft(changed);

    waitUntil([&] { return storedEdit().recipe.logoAsset.has_value(); });
    const EditRecipe saved = storedEdit().recipe;
    EXPECT_EQ(storage->inner().assets().value(*saved.logoAsset), QByteArray("normalized:LOGO"));
    EXPECT_EQ(saved.background, PhotoBackground::original);
    EXPECT_EQ(saved.backgroundAsset, std::nullopt);
    EXPECT_EQ(saved.exposure, 0.9);
    // The second file was never used.
    EXPECT_EQ(processor->calls().count(ProcessorCall::normalize), 1);
}

TEST_F(EditorCanvasTest, TheCanvasKeepsItsShapeUntilThePictureOfTheNewShapeArrives)
{
    showCanvas();
    ASSERT_EQ(canvas->canvasRect(), offered(QRectF(0, 0, 400, 400)));
    // Holding the processor keeps the render of the new shape from finishing.
    processor->setHeld(true);
    const qsizetype rendersBefore = renders();
    EditRecipe wide = session->draft();
    wide.canvas = PixelSize { 2048, 1024 };
    session->setDraft(wide);
    // The render call is recorded while held, so the new shape has been requested but not
    // delivered.
    waitUntil([&] { return renders() == rendersBefore + 1; });
    // Until that picture arrives, the square frame of the last render stays.
    EXPECT_EQ(canvas->canvasRect(), offered(QRectF(0, 0, 400, 400)));
    canvas->grab();

    processor->setHeld(false);
    waitUntil([&] { return canvas->subjectRenderer().rendered()->recipe.canvas == wide.canvas; });
    // The 2:1 canvas fits the 400-point area as 400 × 200, centred with a top offset of (400 −
    // 200) / 2 = 100.
    EXPECT_EQ(canvas->canvasRect(), offered(QRectF(0, 100, 400, 200)));
}

TEST_F(EditorCanvasTest, AnEmptyCanvasSizeDrawsAPointAndPlacesWithoutNaN)
{
    // Each size has one zero side, so no picture can be rendered.
    for (const PixelSize size : { PixelSize { 0, 1024 }, PixelSize { 1024, 0 } }) {
        EditRecipe broken = session->draft();
        broken.canvas = size;
        session->setDraft(broken);
        // A new canvas is built per size from the stored edit, while the session's draft holds the
        // broken size.
        canvas = std::make_unique<EditorCanvas>(
            *store, session, storedEdit(), store->project(projectId)->originalAsset, false, false);
        canvas->resize(436, 436);
        canvas->show();
        // No picture can be rendered for that size, so the frame is the draft's own.
        waitUntil([&] { return canvas->subjectRenderer().failed(); });
        const QRectF area = canvas->canvasRect();
        // The frame must have finite coordinates and be at least one point each way, so it still
        // draws.
        EXPECT_TRUE(std::isfinite(area.x()) && std::isfinite(area.y())) << size.width;
        EXPECT_GE(area.width(), 1);
        EXPECT_GE(area.height(), 1);
        canvas->grab();

        // A drag from the frame's centre must still create a placement with finite coordinates,
        // even with a zero-length side.
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, area.center().toPoint());
        QTest::mouseMove(canvas.get(), area.center().toPoint() + QPoint(30, 30));
        ASSERT_TRUE(canvas->placement());
        EXPECT_TRUE(std::isfinite(canvas->placement()->position.x));
        EXPECT_TRUE(std::isfinite(canvas->placement()->position.y));
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, area.center().toPoint() + QPoint(30, 30));
        // The release queues a save of the broken draft; the next size is set only once that step
        // has finished, so its outcome cannot replace the next draft.
        waitUntil([&] { return !session->isWorking(); });
    }
}

TEST_F(EditorCanvasTest, TheCanvasIsOneAccessibilityElementWithItsActions)
{
    showCanvas();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(canvas.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(canvas->objectName(), QStringLiteral("corvia.editor.preview"));
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Product photo"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Product centered, 85 percent size"));
    EXPECT_EQ(element->text(QAccessible::Description), EditorCanvas::accessibilityHint());
    // No children: the canvas is a single accessibility element.
    EXPECT_EQ(element->childCount(), 0);

    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
        QStringList({ QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction(),
            "Move left", "Move right", "Move up", "Move down", "Center" }));
    // Increase and decrease change the scale by 0.05 around 0.85. Each move shifts the position by
    // 0.05, and Center restores (0.5, 0.5) without touching the scale.
    const struct {
        QString action;
        PhotoPoint position;
        double scale;
    } steps[] = {
        { QAccessibleActionInterface::increaseAction(), { 0.5, 0.5 }, 0.9 },
        { QStringLiteral("Move left"), { 0.45, 0.5 }, 0.9 },
        { QStringLiteral("Move down"), { 0.45, 0.55 }, 0.9 },
        { QAccessibleActionInterface::decreaseAction(), { 0.45, 0.55 }, 0.85 },
        { QStringLiteral("Move right"), { 0.5, 0.55 }, 0.85 },
        { QStringLiteral("Move up"), { 0.5, 0.5 }, 0.85 },
        { QStringLiteral("Move left"), { 0.45, 0.5 }, 0.85 },
        { QStringLiteral("Center"), { 0.5, 0.5 }, 0.85 },
    };
    for (const auto& step : steps) {
        actions->doAction(step.action);
        EXPECT_NEAR(session->draft().position.x, step.position.x, 1e-9) << qPrintable(step.action);
        EXPECT_NEAR(session->draft().position.y, step.position.y, 1e-9) << qPrintable(step.action);
        EXPECT_NEAR(session->draft().scale, step.scale, 1e-9) << qPrintable(step.action);
    }
    // The actions write the draft and queue a commit, as keys do.
    EXPECT_TRUE(session->isWorking());

    EditRecipe lilac = session->draft();
    lilac.background = PhotoBackground::lilac;
    session->setDraft(lilac);
    // The accessibility name follows the draft's background as soon as it is set.
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Product on a lilac background"));
}

TEST_F(EditorCanvasTest, TheBackdropIsTheNewestKeysPictureAndAnUndecodableOneIsNone)
{
    // Two decodable photos of different sizes, plus bytes that don't decode.
    storage->inner().putAsset(QStringLiteral("first.png"), productPhoto("PNG", QSize(320, 240), 10));
    storage->inner().putAsset(QStringLiteral("second.png"), productPhoto("PNG", QSize(240, 320), 40));
    storage->inner().putAsset(QStringLiteral("broken.png"), "not an image");
    showCanvas();
    QStringList loadedAssets;
    // Records every asset the backdrop loader reports as loaded.
    QObject::connect(&canvas->backdropLoader(), &CanvasImageLoader::loadedChanged, [&] {
        if (const auto& loaded = canvas->backdropLoader().loaded())
            loadedAssets.append(loaded->asset);
    });
    const auto showBackground = [&](const QString& asset) {
        EditRecipe draft = session->draft();
        draft.background = PhotoBackground::image;
        draft.backgroundAsset = asset;
        session->setDraft(draft);
    };

    // Two keys while the reads wait: the first one's picture is never shown.
    storage->hold(GatedStorage::Call::readAsset);
    showBackground(QStringLiteral("first.png"));
    showBackground(QStringLiteral("second.png"));
    storage->release(GatedStorage::Call::readAsset);
    waitUntil([&] { return canvas->backdropLoader().loaded().has_value(); });
    // The short wait gives a late result for first.png time to show up, so its absence means
    // something.
    QTest::qWait(50);
    EXPECT_EQ(loadedAssets, QStringList({ QStringLiteral("second.png") }));
    // The 240 × 320 size identifies second.png.
    EXPECT_EQ(canvas->backdropLoader().loaded()->image.size(), QSize(240, 320));

    showBackground(QStringLiteral("broken.png"));
    // An undecodable backdrop clears the loaded picture, and painting then works with no backdrop.
    waitUntil([&] { return !canvas->backdropLoader().loaded().has_value(); });
    canvas->grab();
}
