// Exporting through the export sheet with the real image processor and the real library folder:
// 20 cut-out product photos on the default 2048 × 2048 canvas, written as PNG and as JPEG
// (seconds per photo), and how long a switch of format takes to stop the export under way
// (from the switch until the old export has ended and the store is free for the new one).
#include "ExportView.h"
#include "PhotoLibraryFolder.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

constexpr int photoCount = 20;

// A library of 20 imported product photos, each cut out onto transparency; made once.
struct ExportLibrary {
    QTemporaryDir folder;
    std::unique_ptr<PhotoStore> store;
    QSet<QUuid> ids;

    ExportLibrary()
    {
        auto storage = std::make_shared<PhotoLibraryFolder>(PhotoLibraryFolder::Locations {
            folder.filePath(PhotoLibrary::packageName()), folder.filePath(QStringLiteral("Exports")),
            PhotoLibraryFolder::Coordination::uncoordinated, [](const QString&) { return false; } });
        store = openStoreWithProcessor(storage);
        QList<PhotoImport> items;
        for (int i = 0; i < photoCount; ++i)
            items << PhotoImport::data(
                QStringLiteral("Product %1").arg(i + 1), productPhoto("PNG", QSize(1600, 1200), i * 10 % 200));
        finish(store->importPhotos(items));
        settle();
        for (const PhotoProject& photo : store->library().projects)
            ids.insert(photo.id);
        // Every product cut out onto transparency, in one batch edit.
        EditRecipe transparent;
        transparent.background = PhotoBackground::transparent;
        finish(store->edit(ids, RecipeChange::changes(EditRecipe(), transparent)));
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

ExportLibrary& library()
{
    static ExportLibrary shared;
    return shared;
}

// Waits on the event loop until `done` holds.
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
        bool stopped = false;
        const auto connection = QObject::connect(&store, &PhotoStore::isBusyChanged, [&] {
            if (!store.isBusy())
                stopped = true;
        });
        QElapsedTimer elapsed;
        elapsed.start();
        sheet->setFormat(PhotoExportFormat::jpeg);
        spinUntil([&] { return stopped; });
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        QObject::disconnect(connection);
        // Closing the sheet stops its run; the JPEG export it started is dropped too.
        sheet.reset();
        store.cancelExport();
        drive(store.whenIdle());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(exportPng)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(2);
BENCHMARK(exportJpeg)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(2);
BENCHMARK(formatSwitchStopsExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
