// Dragging a 2048 × 2048 photo out of the grid to another program, over a real photo store and
// the real image processor.
//
// dragStart: what the GUI thread spends when a drag starts: building the drag data of the
// photo. Nothing is rendered yet, so this is the whole stall a drag causes until a receiver asks.
//
// firstByte: from a receiver asking the drag for its file list (text/uri-list) to the first
// byte read from the file it names. Qt asks for the data synchronously on the GUI thread, so
// this is also how long the GUI thread stalls when the pointer reaches a receiver that wants
// the files (counter stallMs, the time inside the request alone).
//
// Run with QT_QPA_PLATFORM=offscreen.
#include "GridTransfer.h"
#include "PhotoItem.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

struct DraggedPhoto {
    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::unique_ptr<PhotoStore> store;
    PhotoWindowBinding window;
    std::unique_ptr<GridTransfer> transfer;
    QUuid id = QUuid::createUuid();

    DraggedPhoto()
    {
        storage->putAsset("product", productPhoto("PNG", QSize(2048, 2048)));
        PhotoLibrary library;
        library.projects.append(PhotoProject(id, "Blue mug", "product", QDateTime::currentDateTimeUtc()));
        storage->setStored(library);
        store = openStoreWithProcessor(storage);
        transfer = std::make_unique<GridTransfer>(*store, window);
        transfer->setProjects(store->library().projects);
    }
};

void dragStart(benchmark::State& state)
{
    DraggedPhoto photo;
    for (auto _ : state) {
        std::unique_ptr<PhotoDragData> data(photo.transfer->dragData({ photo.id }));
        benchmark::DoNotOptimize(data.get());
    }
}
BENCHMARK(dragStart)->Unit(benchmark::kMicrosecond);

void firstByte(benchmark::State& state)
{
    DraggedPhoto photo;
    double stalled = 0;
    for (auto _ : state) {
        std::unique_ptr<PhotoDragData> data(photo.transfer->dragData({ photo.id }));
        QElapsedTimer request;
        request.start();
        const QList<QUrl> urls = data->urls();
        stalled += request.nsecsElapsed() / 1e6;
        if (urls.size() != 1) {
            state.SkipWithError("the drag named no file");
            return;
        }
        QFile file(urls.first().toLocalFile());
        char first = 0;
        if (!file.open(QIODevice::ReadOnly) || file.read(&first, 1) != 1) {
            state.SkipWithError("the dragged file cannot be read");
            return;
        }
        benchmark::DoNotOptimize(first);
    }
    state.counters["stallMs"] = benchmark::Counter(stalled / state.iterations());
}
BENCHMARK(firstByte)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
