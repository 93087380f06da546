// Costs of the image module's heavy paths at the sizes photos reach after import.
#include "BrushStroke.h"
#include "RasterImage.h"

#include <QBuffer>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

using namespace corvia;

namespace {

// A photo-like picture: smooth light falling across a backdrop, a darker product in the
// middle and fine sensor-like noise, so the codecs see realistic entropy. With `cutOut` the
// backdrop is transparent, as after background removal.
QImage photo(int width, int height, bool cutOut = false)
{
    QImage image(width, height, QImage::Format_ARGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            const double dx = (x - width / 2.0) / width;
            const double dy = (y - height / 2.0) / height;
            const bool product = std::abs(dx) < 0.2 && std::abs(dy) < 0.3;
            const int light = 200 + int(40 * (1 - dy)) / 2;
            const int red = product ? 90 + int(60 * dy) : light;
            const int green = product ? 60 + int(40 * dx) : light - 5;
            const int blue = product ? 40 : light - 12;
            const int alpha = cutOut && !product ? 0 : 255;
            line[x] = qRgba(std::clamp(red + noise, 0, 255), std::clamp(green + noise, 0, 255),
                std::clamp(blue + noise, 0, 255), alpha);
        }
    }
    return image;
}

QByteArray cameraJpeg(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(photo(width, height).convertToFormat(QImage::Format_RGB32));
    return bytes;
}

// A plain white sweep with a product in the middle: the case plain-background removal is for.
RasterImage productOnWhite(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(250, 250, 250));
    for (int y = side / 4; y < side * 3 / 4; ++y)
        for (int x = side / 3; x < side * 2 / 3; ++x)
            image.setPixel(x, y, qRgb(60, 80, 140));
    return RasterImage(image);
}

void decode24MegapixelJpeg(benchmark::State& state)
{
    const QByteArray jpeg = cameraJpeg(6000, 4000);
    for (auto _ : state)
        benchmark::DoNotOptimize(RasterImage::decode(jpeg, 4096));
    state.SetLabel("6000 x 4000 to 4096");
}
BENCHMARK(decode24MegapixelJpeg)->Unit(benchmark::kMillisecond);

// Normalising an imported photo: decode to at most 4096 pixels, then store it as PNG.
void normalize24MegapixelJpeg(benchmark::State& state)
{
    const QByteArray jpeg = cameraJpeg(6000, 4000);
    for (auto _ : state)
        benchmark::DoNotOptimize(RasterImage::encode(RasterImage::decode(jpeg, 4096), PhotoExportFormat::png));
    state.SetLabel("decode to 4096 + PNG");
}
BENCHMARK(normalize24MegapixelJpeg)->Unit(benchmark::kMillisecond);

void removePlainBackground4096(benchmark::State& state)
{
    const RasterImage source = productOnWhite(4096);
    for (auto _ : state) {
        state.PauseTiming();
        RasterImage raster = source;
        raster.pixels(); // detach outside the timing
        state.ResumeTiming();
        raster.removePlainBackground();
        benchmark::DoNotOptimize(raster.pixels().data());
    }
    state.SetLabel("flood fill, 4096 x 4096");
}
BENCHMARK(removePlainBackground4096)->Unit(benchmark::kMillisecond);

// The largest heal the brush allows in one stamp: radius 0.2 of a 4096 picture, a disc of
// about 2.1 million pixels that takes some 820 rings to fill.
void healLargeDisc(benchmark::State& state)
{
    const RasterImage source(photo(4096, 4096));
    const BrushStroke stroke { { { 0.5, 0.5 } }, 0.2, BrushMode::heal };
    for (auto _ : state) {
        RasterImage raster = source;
        raster.apply(stroke, source);
        benchmark::DoNotOptimize(raster.pixels().data());
    }
    state.SetLabel("disc r = 819 on 4096 x 4096");
}
BENCHMARK(healLargeDisc)->Unit(benchmark::kMillisecond);

void encodePng2048(benchmark::State& state)
{
    const QImage image = RasterImage(photo(2048, 2048, true)).image();
    qsizetype size = 0;
    for (auto _ : state)
        size = RasterImage::encode(image, PhotoExportFormat::png).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(encodePng2048)->Unit(benchmark::kMillisecond);

void encodeJpeg2048(benchmark::State& state)
{
    const QImage image = RasterImage(photo(2048, 2048, true)).image();
    qsizetype size = 0;
    for (auto _ : state)
        size = RasterImage::encode(image, PhotoExportFormat::jpeg).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(encodeJpeg2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
