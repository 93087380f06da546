// Importing a camera card's worth of photos through the photo store with the real image
// processor and the real library folder: 100 JPEGs of 12 megapixels (4000 × 3000), or 20 of
// 48 megapixels (8000 × 6000, as many phone cameras take them), each read, decoded, re-encoded
// as the working PNG and stored with its original, then saved in one commit. Reports photos
// per minute and the peak resident memory during the import, which the import keeps bounded
// by the working memory of the photos it handles at once.
#include "PhotoLibraryFolder.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace corvia;

namespace {

constexpr int distinctPhotos = 10;

// One card's photos: how many and how large.
struct CardShape {
    int count;
    QSize size;
};
constexpr CardShape twelveMegapixels { 100, { 4000, 3000 } };
constexpr CardShape fortyEightMegapixels { 20, { 8000, 6000 } };

// A product shot as a camera gives it: a lit backdrop with sensor grain and a product in the
// middle, as a JPEG of quality 90 (a few megabytes for 12 MP, like a real photo).
QByteArray cameraPhoto(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int base = 240 - y * 50 / image.height();
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(9)) - 4;
            row[x] = qRgb(base + grain, base - 2 + grain, base - 6 + grain);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90 + seed * 13 % 120, 40, 60));
    const double scale = size.width() / 4000.0;
    painter.drawRoundedRect(QRectF(1300 * scale, 700 * scale, 1400 * scale, 1700 * scale), 120 * scale, 120 * scale);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

// A card's photo files, written once for every run of the benchmark.
struct PhotoFiles {
    QTemporaryDir temp;
    QList<PhotoImport> items;
    qint64 bytes = 0;

    explicit PhotoFiles(CardShape shape)
    {
        QList<QByteArray> photos;
        for (int i = 0; i < distinctPhotos; ++i)
            photos << cameraPhoto(i, shape.size);
        for (int i = 0; i < shape.count; ++i) {
            const QString path = temp.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(photos[i % distinctPhotos]);
            bytes += photos[i % distinctPhotos].size();
        }
        items = PhotoImport::files({ temp.path() });
    }
};

// Starts the process's peak resident memory afresh from what it holds now, so the peak read
// after an import is the import's own, not that of making the files or of an earlier benchmark.
void resetPeakResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The process's peak resident memory since the last reset, from the kernel's high-water mark.
double peakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One import per run into a new, empty library: the library and the store are made before the
// timed part and torn down after it, so only the import itself is measured.
void importCard(benchmark::State& state, const PhotoFiles& files, int photoCount)
{
    QTemporaryDir library;
    auto folder = std::make_shared<PhotoLibraryFolder>(PhotoLibraryFolder::Locations {
        library.filePath(PhotoLibrary::packageName()), library.filePath(QStringLiteral("Exports")),
        PhotoLibraryFolder::Coordination::uncoordinated, [](const QString&) { return false; } });
    const std::unique_ptr<PhotoStore> store = corvia::testing::openStoreWithProcessor(folder);
    if (!store->isReady()) {
        state.SkipWithError("the library did not open");
        return;
    }

    resetPeakResidentMemory();
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto _ : state) {
        const auto handle = store->importPhotos(files.items);
        if (!handle) {
            state.SkipWithError("the store refused the import");
            break;
        }
        corvia::testing::drive(handle->finished());
        if (store->errorMessage() || store->library().projects.size() != photoCount) {
            state.SkipWithError(store->errorMessage().value_or(QStringLiteral("photos missing")).toStdString().c_str());
            break;
        }
    }
    const double minutes = double(elapsed.nsecsElapsed()) / 60e9;
    state.counters["photos_per_minute"] = double(photoCount) * double(state.iterations()) / minutes;
    state.counters["input_MB"] = double(files.bytes) / 1e6;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}

void importCameraCard(benchmark::State& state)
{
    static const PhotoFiles files(twelveMegapixels);
    importCard(state, files, twelveMegapixels.count);
}

void importCameraCard48MP(benchmark::State& state)
{
    static const PhotoFiles files(fortyEightMegapixels);
    importCard(state, files, fortyEightMegapixels.count);
}

BENCHMARK(importCameraCard)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(importCameraCard48MP)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
