// Costs of the library folder store at the size of a large library: 5,000 photos, each with a
// full undo history of 30 edits and a few undone ones. Loading reads and merges every record;
// saving after one change compares every photo with what was last saved and writes one file.
#include "LibraryCoding.h"
#include "PhotoLibraryFolder.h"

#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace corvia;

namespace {

constexpr int photoCount = 5000;

QString assetName()
{
    return Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
}

// A photo as a user leaves it after a long session: a cut-out, then 30 edits of placement,
// light and caption, of which the last three were undone.
PhotoProject generatedPhoto(int index, const QDateTime& created, QStringList& assets)
{
    const QString original = assetName();
    const QString working = assetName();
    const QString cutout = assetName();
    assets << original << working << cutout;
    PhotoProject photo(QUuid::createUuid(), QStringLiteral("Product %1").arg(index), original, created);
    photo.edit.workingAsset = working;
    EditSnapshot snapshot = photo.edit;
    snapshot.cutoutAsset = cutout;
    snapshot.recipe.background = PhotoBackground::white;
    for (int step = 0; step < PhotoProject::maximumUndoCount + 3; ++step) {
        snapshot.recipe.scale = 0.5 + step * 0.01;
        snapshot.recipe.exposure = (step % 7) * 0.1;
        snapshot.recipe.position = { 0.4 + step * 0.005, 0.5 };
        snapshot.recipe.caption = QStringLiteral("Handmade, edit %1").arg(step);
        photo.update(snapshot);
    }
    for (int undo = 0; undo < 3; ++undo)
        photo.undo();
    return photo;
}

// One library on disk for every benchmark of the run, written through the store itself.
struct GeneratedLibrary {
    QTemporaryDir temp;
    QString path;

    GeneratedLibrary()
        : path(temp.filePath(QStringLiteral("Corvia Library.corvialibrary")))
    {
        PhotoLibraryFolder store(
            { path, temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::coordinated });
        PhotoLibrary library = store.load().result();
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        QStringList assets;
        for (int i = 0; i < photoCount; ++i)
            library.projects.append(generatedPhoto(i, start.addSecs(i * 60), assets));
        // Tiny stand-ins: the store only checks that the files a record names exist.
        for (const QString& name : assets) {
            QFile file(LibraryLayout { path }.assetFile(name));
            if (!file.open(QIODevice::WriteOnly) || file.write("png", 3) != 3)
                qFatal("Unable to write the generated assets");
        }
        library.revision = 1;
        store.save(library).waitForFinished();
    }

    static GeneratedLibrary& shared()
    {
        static GeneratedLibrary library;
        return library;
    }

    std::unique_ptr<PhotoLibraryFolder> store() const
    {
        return std::make_unique<PhotoLibraryFolder>(PhotoLibraryFolder::Locations {
            path, temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::coordinated });
    }
};

void loadLibrary(benchmark::State& state)
{
    const auto store = GeneratedLibrary::shared().store();
    for (auto _ : state) {
        const PhotoLibrary library = store->load().result();
        if (library.projects.size() != photoCount)
            state.SkipWithError("the generated library did not load whole");
        benchmark::DoNotOptimize(library);
    }
    state.counters["photos"] = photoCount;
}
BENCHMARK(loadLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void saveAfterOneChange(benchmark::State& state)
{
    const auto store = GeneratedLibrary::shared().store();
    PhotoLibrary library = store->load().result();
    int change = 0;
    for (auto _ : state) {
        library.revision += 1;
        library.projects[change % photoCount].name = QStringLiteral("Renamed %1").arg(change);
        ++change;
        store->save(library).waitForFinished();
    }
    state.counters["photos"] = photoCount;
}
BENCHMARK(saveAfterOneChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding one record of the generated library from its bytes: the part of a load that is
// neither file access nor merging, on one thread. The photo's id holds "-0A", as one UUID in
// about 25 does, so every run decodes the same way whatever UUIDs the assets got.
void decodePhotoRecord(benchmark::State& state)
{
    QStringList assets;
    Record<PhotoProject> record { Record<PhotoProject>::currentFormat, QDateTime::currentDateTimeUtc(),
        generatedPhoto(1, QDateTime::currentDateTimeUtc(), assets) };
    record.value.id = QUuid(QStringLiteral("E7B2C1D4-0A5F-4C3B-8D2E-1F0A9B8C7D6E"));
    const QByteArray bytes = LibraryCoding::encodeRecord(record);
    for (auto _ : state) {
        auto decoded = LibraryCoding::decodeRecord<PhotoProject>(bytes);
        if (decoded.value.id != record.value.id)
            state.SkipWithError("the record did not decode");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
    state.counters["record_bytes"] = double(bytes.size());
}
BENCHMARK(decodePhotoRecord)->Unit(benchmark::kMicrosecond);

// The save that ends an import of 100 photos: 100 new records into a library that holds
// nothing else yet, each flushed to the disk with its folder, in the live configuration.
void saveImportedPhotos(benchmark::State& state)
{
    constexpr int photos = 100;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("Corvia Library.corvialibrary"));
        PhotoLibraryFolder store(
            { path, temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::coordinated });
        PhotoLibrary library = store.load().result();
        const QDateTime created = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < photos; ++i) {
            const QString original = assetName();
            const QString working = assetName();
            for (const QString& name : { original, working }) {
                QFile file(LibraryLayout { path }.assetFile(name));
                if (!file.open(QIODevice::WriteOnly) || file.write("png", 3) != 3)
                    qFatal("Unable to write the generated assets");
            }
            PhotoProject photo(QUuid::createUuid(), QStringLiteral("IMG_%1").arg(i), original, created.addMSecs(-i));
            photo.edit.workingAsset = working;
            library.projects.append(photo);
        }
        library.revision = 1;
        state.ResumeTiming();
        store.save(library).waitForFinished();
    }
    state.counters["records_per_second"]
        = benchmark::Counter(double(state.iterations()) * photos, benchmark::Counter::kIsRate);
}
BENCHMARK(saveImportedPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

// Storing what an import of eight camera photos stores, in the live configuration (a
// coordinated folder): for each photo the file as received (about 1.3 MB) and its working PNG
// (about 9 MB), all asked for at once as the import's overlapping items ask for them. Every
// asset is flushed to the disk with its folder before its name comes back, so this is mostly
// waiting for the disk.
void writeImportAssets(benchmark::State& state)
{
    constexpr int photos = 8;
    QTemporaryDir temp;
    PhotoLibraryFolder store({ temp.filePath(QStringLiteral("Corvia Library.corvialibrary")),
        temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::coordinated });
    store.load().waitForFinished();
    QByteArray original(1'300'000, '\0');
    QByteArray working(9'000'000, '\0');
    for (qsizetype i = 0; i < working.size(); ++i)
        working[i] = char(i * 2654435761u >> 24);
    original = working.left(original.size());
    for (auto _ : state) {
        QList<QFuture<QString>> writes;
        for (int photo = 0; photo < photos; ++photo) {
            writes.append(store.writeAsset(original));
            writes.append(store.writeAsset(working));
        }
        for (QFuture<QString>& write : writes)
            benchmark::DoNotOptimize(write.result());
    }
    state.counters["assets_per_second"]
        = benchmark::Counter(double(state.iterations()) * 2 * photos, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * photos * (original.size() + working.size()));
}
BENCHMARK(writeImportAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading a library whose one record file is hostile: nested brackets up to the size bound,
// which only the depth bound stops, or a 200 MB file, which the size bound refuses unread.
// Either is refused in a moment, where building it would take seconds and gigabytes.
void loadHostileRecord(benchmark::State& state)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("Corvia Library.corvialibrary"));
    PhotoLibraryFolder store(
        { path, temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::coordinated });
    store.load().waitForFinished();
    const QString record = LibraryLayout { path }.photoFile(QUuid::createUuid());
    QFile file(record);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QByteArray(LibraryCoding::maximumRecordSize, '[')) != LibraryCoding::maximumRecordSize)
        qFatal("Unable to write the hostile record");
    // The rest of a large file is a hole: the size alone must refuse it.
    if (state.range(0) != 0 && !file.resize(200'000'000))
        qFatal("Unable to grow the hostile record");
    file.close();
    for (auto _ : state) {
        const PhotoLibrary library = store.load().result();
        if (!library.projects.isEmpty())
            state.SkipWithError("the hostile record was read");
    }
    state.SetLabel(state.range(0) != 0 ? "200 MB" : "at the size bound");
}
BENCHMARK(loadHostileRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
