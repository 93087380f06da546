// The editing canvas on a display of scale 2 (offscreen unless a display is set), over a store
// with the real image processor.
//
// dragPaint: one step of a drag of the product across a canvas offered 1000 × 1000 points, so the
// subject picture is 2048 pixels: the mouse move and the synchronous repaint that shows the
// picture moved. Aim: well under 16 ms per step, a frame at 60 Hz.
//
// resizeSweep: the window resized point by point from 200 to 1200 points and back, each size
// shown before the next. The "renders" counter must equal "buckets_crossed", the number of times
// the render size (256-pixel steps) changed along the way: a resize within a step renders nothing.
#include "EditorCanvas.h"
#include "EditorSession.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

using namespace corvia;

namespace {

// Before the application exists: the screen's scale and, without a display, the offscreen one.
const bool environmentSet = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A library of one product photo on a colour background, its canvas shown in a window.
struct ShownCanvas {
    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::unique_ptr<PhotoStore> store;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<EditorCanvas> canvas;

    bool show(QSize offered)
    {
        store = corvia::testing::openStoreWithProcessor(storage);
        corvia::testing::finish(store->importPhotos(
            { PhotoImport::data(QStringLiteral("Mug"), corvia::testing::productPhoto("PNG", QSize(1600, 1200))) }));
        const QUuid id = store->library().projects.first().id;
        EditRecipe recipe = store->project(id)->edit.recipe;
        recipe.background = PhotoBackground::peach;
        corvia::testing::finish(store->edit({ id }, RecipeChange::replace(recipe)));
        const PhotoProject photo = *store->project(id);
        session = EditorSession::create(*store, id);
        canvas = std::make_unique<EditorCanvas>(*store, session, photo.edit, photo.originalAsset, false, false);
        resize(offered);
        canvas->show();
        return waitFor([this] { return isShowing(); });
    }
    void resize(QSize offered)
    {
        const QMargins margins = canvas->contentsMargins();
        canvas->resize(offered.grownBy(margins));
    }
    int bound() const { return maximumDimension(canvas->contentsRect().size(), canvas->devicePixelRatioF()); }
    // The subject picture of the current render size is on screen.
    bool isShowing() const
    {
        const auto& rendered = canvas->subjectRenderer().rendered();
        return rendered && rendered->maximumDimension == bound();
    }
};

void sendMouse(QWidget* widget, QEvent::Type type, QPointF point)
{
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void dragPaint(benchmark::State& state)
{
    ShownCanvas shown;
    if (!shown.show(QSize(1000, 1000))) {
        state.SkipWithError("the canvas did not show its picture");
        return;
    }
    const int subjectSide = shown.canvas->subjectRenderer().image().width();
    EditorCanvas* canvas = shown.canvas.get();
    const QPointF start = canvas->canvasRect().center();
    sendMouse(canvas, QEvent::MouseButtonPress, start);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 400 points, crossing the centre line now and then.
        step = (step + 1) % 800;
        const double dx = step < 400 ? step : 800 - step;
        sendMouse(canvas, QEvent::MouseMove, start + QPointF(dx - 200, (dx - 200) / 2));
        canvas->repaint();
    }
    sendMouse(canvas, QEvent::MouseButtonRelease, start);
    state.counters["subject_px"] = subjectSide;
    state.counters["scale"] = canvas->devicePixelRatioF();
}

void resizeSweep(benchmark::State& state)
{
    ShownCanvas shown;
    if (!shown.show(QSize(200, 200))) {
        state.SkipWithError("the canvas did not show its picture");
        return;
    }
    int renders = 0;
    QObject::connect(&shown.canvas->subjectRenderer(), &LayerRenderer::renderedChanged, [&renders] { ++renders; });
    int crossed = 0;
    QList<int> sides;
    for (int side = 201; side <= 1200; ++side)
        sides.append(side);
    for (int side = 1199; side >= 200; --side)
        sides.append(side);
    for (auto _ : state) {
        for (int side : sides) {
            const int before = shown.bound();
            shown.resize(QSize(side, side));
            if (shown.bound() != before)
                ++crossed;
            if (!waitFor([&shown] { return shown.isShowing(); })) {
                state.SkipWithError("a render did not arrive");
                return;
            }
        }
    }
    state.counters["renders"] = renders;
    state.counters["buckets_crossed"] = crossed;
}

} // namespace

BENCHMARK(dragPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(resizeSweep)->Unit(benchmark::kMillisecond)->Iterations(1);
