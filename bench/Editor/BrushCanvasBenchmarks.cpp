// The brush canvas with a long stroke in progress, over a store with the real image processor
// (the display scale and offscreen platform are set by EditorBenchmarks.cpp in this executable).
//
// strokeRepaint/N: one more point of a stroke that already has N points (a zigzag across a photo
// drawn at 1000 × 750 points) and the synchronous repaint that shows it. Aim: under 16 ms per
// step, a frame at 60 Hz, at 20,000 points.
#include "BrushCanvas.h"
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

struct ShownBrushCanvas {
    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::unique_ptr<PhotoStore> store;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<BrushCanvas> canvas;

    bool show(QSize offered)
    {
        store = corvia::testing::openStoreWithProcessor(storage);
        corvia::testing::finish(store->importPhotos(
            { PhotoImport::data(QStringLiteral("Mug"), corvia::testing::productPhoto("PNG", QSize(1600, 1200))) }));
        const QUuid id = store->library().projects.first().id;
        session = EditorSession::create(*store, id);
        canvas = std::make_unique<BrushCanvas>(*store, session,
            BrushCanvas::paintedAsset(store->project(id)->edit, BrushMode::erase), BrushMode::erase, 0.035);
        canvas->resize(offered.grownBy(canvas->contentsMargins()));
        canvas->show();
        QDeadlineTimer deadline(20000);
        while (!canvas->hasImage() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return canvas->hasImage();
    }
    void send(QEvent::Type type, QPointF point, Qt::MouseButton button)
    {
        QMouseEvent event(type, point, canvas->mapToGlobal(point), button, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &event);
    }
    // The index-th point of a zigzag of 50 strokes across the image.
    QPointF zigzag(qsizetype index) const
    {
        const QRectF area = canvas->imageRect();
        const double along = double(index % 400) / 400;
        const double row = double(index / 400 % 50) / 50;
        return QPointF(area.left() + (index / 400 % 2 ? 1 - along : along) * area.width(),
            area.top() + (row + along / 50) * area.height());
    }
};

void strokeRepaint(benchmark::State& state)
{
    if (!QCoreApplication::instance()) {
        state.SkipWithError("no application");
        return;
    }
    ShownBrushCanvas shown;
    if (!shown.show(QSize(1000, 750))) {
        state.SkipWithError("the image did not load");
        return;
    }
    const qsizetype length = state.range(0);
    shown.send(QEvent::MouseButtonPress, shown.zigzag(0), Qt::LeftButton);
    for (qsizetype index = 1; index < length; ++index)
        shown.send(QEvent::MouseMove, shown.zigzag(index), Qt::NoButton);
    shown.canvas->repaint();
    qsizetype index = length;
    for (auto _ : state) {
        shown.send(QEvent::MouseMove, shown.zigzag(index++), Qt::NoButton);
        shown.canvas->repaint();
    }
    state.counters["points"] = double(shown.canvas->points().size());
    shown.canvas->cancelStroke();
}

} // namespace

BENCHMARK(strokeRepaint)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(100)->Unit(benchmark::kMillisecond);
