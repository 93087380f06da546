// The library page's photo grid over a real photo store of 5,000 photos and the real image
// processor, painted by Qt's offscreen platform in a 1280 × 800 scroll area.
//
// firstScreen: from building the page's body and handing it the 5,000 photos to the first
// painted screen (one turn of the event loop after showing it, then a synchronous repaint). Counters: the cards in the
// grid and the thumbnails asked for, which must be about one screenful, not the library.
//
// scrollFrame: one frame while scrolling: the scroll bar moves by 90 pixels (wrapping at the
// end) and the viewport repaints at once; pictures that finished decoding meanwhile are
// delivered between frames, as the event loop does. Counter: thumbnails alive at the end, held
// below the grid's bound however far it scrolled.
//
// Run with QT_QPA_PLATFORM=offscreen.
#include "CardThumbnails.h"
#include "LibraryContent.h"
#include "PhotoGrid.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

constexpr int photoCount = 5000;
constexpr QSize viewSize(1280, 800);

// Every photo shows the same product picture, so each card renders a real thumbnail.
struct LargeLibrary {
    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::unique_ptr<PhotoStore> store;

    LargeLibrary()
    {
        storage->putAsset("product", productPhoto("PNG", QSize(640, 480)));
        PhotoLibrary library;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < photoCount; ++i)
            library.projects.append(PhotoProject(
                QUuid::createUuid(), QStringLiteral("Blue mug %1").arg(i + 1), "product", now.addSecs(-i)));
        storage->setStored(library);
        store = openStoreWithProcessor(storage);
    }
};

struct Page {
    PhotoWindowBinding window;
    QScrollArea area;
    LibraryContent* content;

    explicit Page(PhotoStore& store)
    {
        content = new LibraryContent(store, window, SamplePhotoLoader());
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(viewSize);
        content->setProjects(store.library().projects);
        area.show();
        // The window's exposure, the layout and the first frame, as the event loop runs them.
        QCoreApplication::processEvents();
        area.repaint();
    }
};

void firstScreen(benchmark::State& state)
{
    LargeLibrary library;
    PhotoStore& store = *library.store;
    qsizetype requested = 0;
    for (auto _ : state) {
        Page page(store);
        requested = page.content->grid()->thumbnails().size();
        state.PauseTiming();
        benchmark::DoNotOptimize(requested);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cards"] = photoCount;
    state.counters["thumbnailsAsked"] = double(requested);
}

void scrollFrame(benchmark::State& state)
{
    LargeLibrary library;
    Page page(*library.store);
    QScrollBar* bar = page.area.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + 90;
        bar->setValue(next > bar->maximum() ? 0 : next);
        page.area.viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["thumbnailsAlive"] = double(page.content->grid()->thumbnails().size());
    // Let the last decodes land before the store goes.
    drive(library.store->whenIdle());
    QCoreApplication::processEvents();
}

BENCHMARK(firstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond);

} // namespace
