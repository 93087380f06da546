// Exporting through the export sheet with the real image processor and the real library folder:
// 20 cut-out product photos on the default 2048 × 2048 canvas, written as PNG and as JPEG
// (seconds per photo), and how long a switch of format takes to stop the export under way
// (from the switch until the old export has ended and the store is free for the new one).
// At 12 megapixels (one photo of 4000 × 3000 on a canvas of that size): how long Cancel in the
// sheet takes to end the export while its render is half done, with two counters beside it,
// "render_ms", one whole export of that photo, which Cancel once waited for, and
// "processor_free_ms", from Cancel until a tiny preview queued behind the cancelled render is
// done, and "preview_ms", that preview alone.
#include "ExportView.h"
#include "PhotoLibraryFolder.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

constexpr int photoCount = 20;

// A library of `count` imported product photos of `size`, each given the look `look` in one
// batch edit.
struct ExportLibrary {
    QTemporaryDir folder;
    std::unique_ptr<PhotoStore> store;
    QSet<QUuid> ids;

    ExportLibrary(int count, QSize size, const EditRecipe& look)
    {
        auto storage = std::make_shared<PhotoLibraryFolder>(PhotoLibraryFolder::Locations {
            folder.filePath(PhotoLibrary::packageName()), folder.filePath(QStringLiteral("Exports")),
            PhotoLibraryFolder::Coordination::uncoordinated, [](const QString&) { return false; } });
        store = openStoreWithProcessor(storage);
        QList<PhotoImport> items;
        for (int i = 0; i < count; ++i)
            items << PhotoImport::data(
                QStringLiteral("Product %1").arg(i + 1), productPhoto("PNG", size, i * 10 % 200));
        finish(store->importPhotos(items));
        settle();
        for (const PhotoProject& photo : store->library().projects)
            ids.insert(photo.id);
        finish(store->edit(ids, RecipeChange::changes(EditRecipe(), look)));
        settle();
    }

    // The operation's end, and the reload it may have left pending.
    void settle()
    {
        drive(store->whenIdle());
        QCoreApplication::processEvents();
        drive(store->whenIdle());
    }
};

// 20 photos of 1600 × 1200, every product cut out onto transparency; made once.
ExportLibrary& library()
{
    static ExportLibrary shared(photoCount, QSize(1600, 1200), [] {
        EditRecipe transparent;
        transparent.background = PhotoBackground::transparent;
        return transparent;
    }());
    return shared;
}

// Waits on the event loop until `done` holds.
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Does `act` and runs the event loop until the store is no longer busy; the seconds between.
double secondsUntilIdle(PhotoStore& store, const std::function<void()>& act)
{
    bool stopped = false;
    const auto connection = QObject::connect(&store, &PhotoStore::isBusyChanged, [&] {
        if (!store.isBusy())
            stopped = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    act();
    spinUntil([&] { return stopped; });
    QObject::disconnect(connection);
    return double(elapsed.nsecsElapsed()) / 1e9;
}

// The sheet's export has got past its first photo (or ended, when it failed).
bool pastFirstPhoto(const PhotoStore& store)
{
    const QString progress = store.progress();
    return !store.isBusy()
        || (progress.startsWith(QStringLiteral("Exporting photo "))
            && !progress.startsWith(QStringLiteral("Exporting photo 1 ")));
}

void exportAll(benchmark::State& state, PhotoExportFormat format)
{
    ExportLibrary& shared = library();
    PhotoStore& store = *shared.store;
    if (shared.ids.size() != photoCount) {
        state.SkipWithError("the library was not made");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const auto handle = store.exportPhotos(shared.ids, format);
        if (!handle) {
            state.SkipWithError("the store refused the export");
            break;
        }
        drive(handle->finished());
        if (store.exports().size() != photoCount) {
            state.SkipWithError(store.errorMessage().value_or(QStringLiteral("files missing")).toStdString().c_str());
            break;
        }
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9 / photoCount);
    }
    state.counters["photos"] = photoCount;
}

void exportPng(benchmark::State& state)
{
    exportAll(state, PhotoExportFormat::png);
}

void exportJpeg(benchmark::State& state)
{
    exportAll(state, PhotoExportFormat::jpeg);
}

// The sheet exports PNG; at the second photo the user picks JPEG. Timed: from the switch until
// the PNG export has ended (the store goes idle before it admits the JPEG export).
void formatSwitchStopsExport(benchmark::State& state)
{
    ExportLibrary& shared = library();
    PhotoStore& store = *shared.store;
    for (auto _ : state) {
        state.PauseTiming();
        drive(store.whenIdle());
        auto sheet = std::make_unique<ExportView>(store, shared.ids);
        sheet->setFormat(PhotoExportFormat::png);
        sheet->show();
        spinUntil([&] { return pastFirstPhoto(store); });
        if (!store.isBusy()) {
            state.SkipWithError(
                store.errorMessage().value_or(QStringLiteral("the export did not run")).toStdString().c_str());
            break;
        }
        state.SetIterationTime(secondsUntilIdle(store, [&] { sheet->setFormat(PhotoExportFormat::jpeg); }));
        // Closing the sheet stops its run; the JPEG export it started is dropped too.
        sheet.reset();
        store.cancelExport();
        drive(store.whenIdle());
        state.ResumeTiming();
    }
}

// One 12-megapixel photo, cut out, on a white 4000 × 3000 canvas; made once.
ExportLibrary& largeLibrary()
{
    static ExportLibrary shared(1, QSize(4000, 3000), [] {
        EditRecipe large;
        large.background = PhotoBackground::white;
        large.canvas = PixelSize { 4000, 3000 };
        return large;
    }());
    return shared;
}

// Runs the event loop for `milliseconds`.
void spinFor(qint64 milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void cancelExport12MP(benchmark::State& state, PhotoExportFormat format)
{
    ExportLibrary& shared = largeLibrary();
    PhotoStore& store = *shared.store;
    if (shared.ids.size() != 1) {
        state.SkipWithError("the library was not made");
        return;
    }
    const EditSnapshot snapshot = store.library().projects.constFirst().edit;
    // One whole export, to know where the middle of its render lies.
    QElapsedTimer whole;
    whole.start();
    finish(store.exportPhotos(shared.ids, format));
    const double renderMilliseconds = double(whole.nsecsElapsed()) / 1e6;
    if (store.exports().size() != 1) {
        state.SkipWithError(store.errorMessage().value_or(QStringLiteral("no file")).toStdString().c_str());
        return;
    }

    // The tiny preview timed below, on its own.
    QElapsedTimer alone;
    alone.start();
    drive(store.preview(snapshot, 16));
    const double previewMilliseconds = double(alone.nsecsElapsed()) / 1e6;

    double processorFree = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drive(store.whenIdle());
        auto sheet = std::make_unique<ExportView>(store, shared.ids);
        sheet->setFormat(format);
        sheet->show();
        spinUntil([&] { return store.progress() == QStringLiteral("Exporting photo 1 of 1"); });
        spinFor(qint64(renderMilliseconds / 2));
        auto* cancel = sheet->findChild<QAbstractButton*>(QStringLiteral("corvia.export.cancel"));
        if (!cancel || !store.isBusy()) {
            state.SkipWithError("the export was not under way");
            break;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        state.SetIterationTime(secondsUntilIdle(store, [&] { cancel->click(); }));
        // The processor runs one call at a time: a tiny preview starts once the cancelled
        // render has let go of it.
        drive(store.preview(snapshot, 16));
        processorFree += double(elapsed.nsecsElapsed()) / 1e6;
        sheet.reset();
        drive(store.whenIdle());
        state.ResumeTiming();
    }
    state.counters["render_ms"] = renderMilliseconds;
    state.counters["preview_ms"] = previewMilliseconds;
    state.counters["processor_free_ms"] = benchmark::Counter(processorFree, benchmark::Counter::kAvgIterations);
}

void cancelPngExport12MP(benchmark::State& state)
{
    cancelExport12MP(state, PhotoExportFormat::png);
}

void cancelJpegExport12MP(benchmark::State& state)
{
    cancelExport12MP(state, PhotoExportFormat::jpeg);
}

} // namespace

BENCHMARK(exportPng)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(exportJpeg)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(formatSwitchStopsExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(cancelPngExport12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(cancelJpegExport12MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
