// What decoding does with files made to hurt it: frames that hold nothing, pictures that
// declare far more pixels than their bytes could carry. Either the file is refused, or it is
// decoded within the memory budget; the peak is measured in a fresh process.
#include "RasterImage.h"

#include "HeifStructure.h"
#include "PhotoError.h"
#include "RasterFixtures.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace corvia;
using namespace RasterFixtures;

namespace {

// Started with this variable naming a file, the test binary decodes that file at 4096 pixels,
// prints the outcome and how far its peak memory rose, and exits before any test runs. A fresh
// process carries nothing of earlier tests, so the rise is the decode's own.
constexpr char probeVariable[] = "CORVIA_DECODE_PROBE";

qint64 peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

[[maybe_unused]] const bool probed = [] {
    const QString path = qEnvironmentVariable(probeVariable);
    if (path.isEmpty())
        return false;
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qint64 before = peakKilobytes();
    QByteArray outcome = "refused";
    try {
        const QImage image = RasterImage::decode(data, 4096);
        outcome = QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height());
    } catch (const PhotoError&) {
    }
    std::printf("%s %lld\n", outcome.constData(), static_cast<long long>(peakKilobytes() - before));
    std::fflush(stdout);
    std::_Exit(0);
}();

struct Probe {
    QByteArray outcome;
    qint64 riseMegabytes = -1;
};

Probe decodedInFreshProcess(const QByteArray& file)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    out.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), path);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    if (!process.waitForFinished(120'000))
        return {};
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2)
        return {};
    return { words[0], words[1].toLongLong() / 1024 };
}

void expectUnreadable(const QByteArray& data, int maximumDimension, const char* what)
{
    try {
        RasterImage::decode(data, maximumDimension);
        ADD_FAILURE() << what << " decoded";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoError::Kind::unreadableImage) << what;
    }
}

QByteArray zeros(int)
{
    return {};
}

// Found by the image decoding fuzz target: a grid image whose size property says 16 × 24 while
// its grid data asks for a 6383 × 16144 canvas, which libheif allocates.
QByteArray gridBeyondItsSize()
{
    return Platform::testing::readFile(QStringLiteral(CORVIA_TEST_FIXTURES "/heic-grid-canvas-beyond-its-size.heic"));
}

} // namespace

TEST(DecodeLimitsTests, hostileFilesAreRefusedOrDecodedWithinTheBudget)
{
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray outcome;
        int riseBefore; // megabytes, measured the same way before decoding had a budget
    };
    const QByteArray emptyFrame = gif(QSize(6128, 16384), QRect(0, 0, 6128, 16384), {}, false);
    const Case cases[] = {
        // It used to import as a blank 1532 × 4096 picture.
        { "GIF whose only frame is empty", emptyFrame, "refused", 434 },
        { "GIF that stops after its frame's header", emptyFrame.left(23), "refused", 386 },
        { "GIF of one pixel on a 16000 × 16000 canvas", gif(QSize(16000, 16000), QRect(0, 0, 1, 1), gifCodes({ 0 })),
            "refused", 1108 },
        { "grey PNG of 16384 × 16384", png(16384, 16384, 1, 0, 2048, zeros), "4096x4096", 1125 },
        { "HEIC whose grid is far larger than its stated size", gridBeyondItsSize(), "refused", 676 },
        // libheif decodes it whole: 7900 × 7900 RGBA and the planes it is converted from.
        { "HEIC grid of 7900 × 7900 on one tile", heicGrid(QSize(7900, 7900)), "refused", 423 },
    };
    EXPECT_EQ(cases[0].file.size(), 26);
    EXPECT_LT(cases[3].file.size(), 40'000);
    EXPECT_LT(cases[5].file.size(), 700);

    for (const Case& c : cases) {
        const Probe probe = decodedInFreshProcess(c.file);
        EXPECT_EQ(probe.outcome, c.outcome) << c.name;
        EXPECT_GE(probe.riseMegabytes, 0) << c.name;
        // The result of a 4096 × 4096 decode alone is 64 MB.
        EXPECT_LT(probe.riseMegabytes, 160) << c.name << ", " << c.riseBefore << " MB before";
    }
}

TEST(DecodeLimitsTests, aGifFrameMustHoldEveryPixelOnTheCanvas)
{
    const QSize canvas(4, 2);
    const QRect frame(0, 0, 4, 2);
    const QByteArray whole = gif(canvas, frame, gifCodes({ 0, 1, 2, 3, 3, 2, 1, 0 }));
    const QImage decoded = RasterImage::decode(whole, 4096);
    ASSERT_EQ(decoded.size(), canvas);
    EXPECT_EQ(decoded.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(decoded.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(decoded.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(decoded.pixel(3, 1), qRgb(255, 0, 0));

    QByteArray noFrame = whole.left(6 + 7 + 12);
    noFrame.append(';');
    const struct {
        const char* name;
        QByteArray file;
    } refused[] = {
        { "a frame without data", gif(canvas, frame, {}) },
        { "a frame whose codes end early", gif(canvas, frame, gifCodes({ 0, 1, 2 })) },
        { "a frame whose codes run out", gif(canvas, frame, gifCodes({ 0, 1, 2, 3, 3 }, false)) },
        { "a code the dictionary does not hold yet", gif(canvas, frame, gifCodes({ 0, 7, 1, 2, 3, 3, 2, 1 })) },
        { "data cut inside the frame", whole.left(whole.size() - 4) },
        { "a frame of no width", gif(canvas, QRect(0, 0, 0, 2), gifCodes({ 0, 1 })) },
        { "a frame beside the canvas", gif(canvas, QRect(10, 0, 4, 2), gifCodes({ 0, 1, 2, 3, 3, 2, 1, 0 })) },
        { "no palette", gif(canvas, frame, gifCodes({ 0, 1, 2, 3, 3, 2, 1, 0 }), false) },
        { "no frame at all", noFrame },
    };
    for (const auto& c : refused)
        expectUnreadable(c.file, 4096, c.name);
}

TEST(DecodeLimitsTests, pngsShrunkWhileReadMatchTheWholePictureShrunk)
{
    // Rows shrunk as they come must give what decoding the whole picture and shrinking it
    // gives, for every kind of PNG the reader expands to RGBA on the way.
    QImage picture(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgba(x * 255 / 299, y * 255 / 199, (x + y) % 256, x < 150 ? 255 : 40 + y));
    const struct {
        const char* name;
        QImage image;
    } kinds[] = {
        { "RGBA", picture },
        { "RGB", picture.convertToFormat(QImage::Format_RGB32) },
        { "grey", picture.convertToFormat(QImage::Format_Grayscale8) },
        { "palette", picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8) },
        { "16 bits", picture.convertToFormat(QImage::Format_RGBA64) },
    };
    for (const auto& kind : kinds) {
        const QByteArray file = written(kind.image, "png");
        const QImage shrunk = RasterImage::decode(file, 100);
        const QImage expected = RasterImage::decode(file, 300)
                                    .scaled(shrunk.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(RasterImage::pixelFormat);
        ASSERT_EQ(shrunk.size(), QSize(100, 67)) << kind.name;
        ASSERT_EQ(shrunk.format(), RasterImage::pixelFormat) << kind.name;
        qint64 total = 0;
        int farthest = 0;
        for (int y = 0; y < shrunk.height(); ++y) {
            for (int x = 0; x < shrunk.width() * 4; ++x) {
                const int difference = std::abs(int(shrunk.constScanLine(y)[x]) - int(expected.constScanLine(y)[x]));
                total += difference;
                farthest = std::max(farthest, difference);
            }
        }
        EXPECT_LT(double(total) / (100 * 67 * 4), 1.5) << kind.name;
        EXPECT_LE(farthest, 16) << kind.name;
    }
}

TEST(DecodeLimitsTests, transparentPixelsLendNoColourWhenShrinking)
{
    // Three pixels, two clear and one opaque red, shrunk to two: the second result pixel is
    // part clear and part red. Averaged without weighting by alpha, the clear pixels' black
    // would darken it; it stays red, only less opaque.
    QImage edge(3, 1, QImage::Format_ARGB32);
    edge.fill(qRgba(0, 0, 0, 0));
    edge.setPixel(2, 0, qRgba(255, 0, 0, 255));
    const QImage shrunk = RasterImage::decode(written(edge, "png"), 2);
    ASSERT_EQ(shrunk.size(), QSize(2, 1));
    const QRgb straight = shrunk.convertToFormat(QImage::Format_ARGB32).pixel(1, 0);
    EXPECT_GT(qAlpha(straight), 0);
    EXPECT_LT(qAlpha(straight), 255);
    EXPECT_GE(qRed(straight), 250);
    EXPECT_EQ(qAlpha(shrunk.pixel(0, 0)), 0);
}

TEST(DecodeLimitsTests, aPngShrunkWhileReadIsRefusedWhenDamaged)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
    const QByteArray file = written(picture, "png");
    ASSERT_EQ(RasterImage::decode(file, 16).size(), QSize(16, 16));

    const qsizetype imageData = file.indexOf("IDAT") + 4;
    QByteArray flipped = file;
    flipped[imageData + 40] = char(flipped[imageData + 40] ^ 0x20);
    const struct {
        const char* name;
        QByteArray file;
    } damaged[] = {
        { "cut inside the image data", file.left(imageData + 60) },
        { "cut before the end chunk", file.left(file.size() - 12) },
        { "image data whose checksum fails", flipped },
    };
    for (const auto& c : damaged)
        expectUnreadable(c.file, 16, c.name);
}

TEST(DecodeLimitsTests, heifSizesAreTakenFromWhatLibheifWouldDecode)
{
    // The coded picture of a real file: its size, rounded up to whole blocks of 8 pixels.
    const struct {
        QSize size;
        qint64 coded;
    } files[] = { { QSize(200, 120), 200 * 120 }, { QSize(130, 70), 136 * 72 }, { QSize(640, 480), 640 * 480 } };
    for (const auto& file : files) {
        const QImage picture = filled(file.size.width(), file.size.height(), qRgb(9, 99, 199));
        EXPECT_EQ(HeifStructure::largestPicture(heic(picture)), file.coded) << file.size.width();
    }
    const QByteArray grid = gridBeyondItsSize();
    ASSERT_FALSE(grid.isEmpty());
    EXPECT_EQ(HeifStructure::largestPicture(grid), qint64(6383) * 16144);
    expectUnreadable(grid, 4096, "a grid larger than its stated size");
}
