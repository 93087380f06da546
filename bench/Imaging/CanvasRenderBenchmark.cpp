// Canvas rendering at the sizes the application uses: a finished 2048 × 2048 export with every
// adjustment, the shadow, a caption and a logo, and the editor's preview layers at 1000 pixels.
// The argument is the number of threads the pixel loops may use (0: all cores); the preview's
// aim is a frame's time, 16 ms, on one core. Previews come from a warm subject cache, as they
// do while the user drags a slider.

#include "CanvasGeometry.h"
#include "CanvasPainting.h"
#include "CanvasRenderer.h"
#include "DrawnCutouts.h"
#include "RasterImage.h"
#include "SubjectCache.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <opencv2/core/utility.hpp>

#include <cstdint>
#include <optional>

namespace {

using namespace corvia;

// Captions need Qt's font system, which needs a QGuiApplication.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ImagingBenchmarks";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: among the destructors run at exit it would reach Qt's per-thread font
    // cache after that is gone, and the crash would fail the whole benchmark run.
    new QGuiApplication(argc, argv);
}

QByteArray png(const QImage& image)
{
    return RasterImage::encode(image.convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
}

// The tests' cut-out bottle at 2400 × 3200 pixels, as a photo cut out at import size would be.
const QByteArray& subject()
{
    static const QByteArray data = png(synthetic::bottleCutout(8));
    return data;
}

const QByteArray& logo()
{
    static const QByteArray data = [] {
        QImage image(800, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(235, 120, 30));
        painter.drawRoundedRect(QRectF(0, 0, 800, 400), 80, 80);
        painter.end();
        return png(image);
    }();
    return data;
}

// A 3000 × 2000 photo for a picture background, as the library stores one (our own PNG), with
// fine grain so that it compresses like a photo rather than like a drawing.
const QByteArray& backgroundPicture()
{
    static const QByteArray data = [] {
        QImage picture(3000, 2000, QImage::Format_RGB32);
        std::uint32_t seed = 7;
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 29) - 4;
                const int light = 120 + (y * 100) / picture.height() + grain;
                row[x] = qRgb(light, light + 20 - (x * 30) / picture.width(), 230 - light / 2);
            }
        }
        return png(picture);
    }();
    return data;
}

EditRecipe everything()
{
    EditRecipe recipe;
    recipe.background = PhotoBackground::peach;
    recipe.shadow = 0.6;
    recipe.exposure = 0.4;
    recipe.saturation = 1.2;
    recipe.warmth = 0.3;
    recipe.sharpness = 0.6;
    recipe.noiseReduction = 0.03;
    recipe.caption = QStringLiteral("Hand-blown glass bottle, 750 ml");
    recipe.logoAsset = QStringLiteral("logo.png");
    return recipe;
}

void useThreads(const benchmark::State& state)
{
    cv::setNumThreads(state.range(0) > 0 ? int(state.range(0)) : -1);
}

void renderExport2048(benchmark::State& state)
{
    ensureApplication();
    useThreads(state);
    const auto format = state.range(1) ? PhotoExportFormat::jpeg : PhotoExportFormat::png;
    SubjectCache subjects;
    CanvasRenderer renderer(subjects);
    const EditRecipe recipe = everything();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(subject(), {}, logo(), recipe, format, std::nullopt, {}));
    state.SetLabel(format == PhotoExportFormat::jpeg ? "jpeg" : "png");
    cv::setNumThreads(-1);
}

// Decoding a render's inputs at full size: the 3000 × 2000 background and the 2400 × 3200
// cut-out, both our own PNGs. The argument is the number of threads (0: all cores).
void decodeRenderInputs(benchmark::State& state)
{
    useThreads(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RasterImage::decode(backgroundPicture(), 4096));
        benchmark::DoNotOptimize(RasterImage::decode(subject(), 4096));
    }
    cv::setNumThreads(-1);
}

// The whole canvas over a picture background, as a library thumbnail or a share renders it: at
// 1000 pixels (argument 1000), or for export at its full 2048 pixels (argument 0), on all cores.
void renderOverPicture(benchmark::State& state)
{
    ensureApplication();
    SubjectCache subjects;
    CanvasRenderer renderer(subjects);
    EditRecipe recipe = everything();
    recipe.background = PhotoBackground::image;
    recipe.backgroundAsset = QStringLiteral("background.png");
    const std::optional<int> maximumDimension
        = state.range(0) > 0 ? std::optional<int>(int(state.range(0))) : std::nullopt;
    renderer.render(subject(), backgroundPicture(), logo(), recipe, PhotoExportFormat::png, maximumDimension, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(
            subject(), backgroundPicture(), logo(), recipe, PhotoExportFormat::png, maximumDimension, {}));
    state.SetLabel(maximumDimension ? "preview" : "export");
}

// The same preview in-process with a cold cache: the process is running, with Qt, the caption
// font and the worker threads started by one render before the timing, but every render has an
// empty subject cache, so it decodes the cut-out, the background and the logo from their file
// bytes (held in memory, so the system's file cache plays no part), as when a photo is first
// shown. The argument is the number of threads (0: all cores).
void renderOverPictureColdCache(benchmark::State& state)
{
    ensureApplication();
    useThreads(state);
    EditRecipe recipe = everything();
    recipe.background = PhotoBackground::image;
    recipe.backgroundAsset = QStringLiteral("background.png");
    const auto render = [&] {
        SubjectCache subjects;
        return CanvasRenderer(subjects).render(
            subject(), backgroundPicture(), logo(), recipe, PhotoExportFormat::png, 1000, {});
    };
    render();
    for (auto _ : state)
        benchmark::DoNotOptimize(render());
    state.SetLabel("preview");
    cv::setNumThreads(-1);
}

void previewLayer1000(benchmark::State& state)
{
    ensureApplication();
    useThreads(state);
    const auto layer = state.range(1) ? PreviewLayer::overlay : PreviewLayer::subject;
    SubjectCache subjects;
    CanvasRenderer renderer(subjects);
    const EditRecipe recipe = everything();
    renderer.renderLayer(layer, subject(), logo(), recipe, 1000, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.renderLayer(layer, subject(), logo(), recipe, 1000, {}));
    state.SetLabel(layer == PreviewLayer::overlay ? "overlay" : "subject");
    cv::setNumThreads(-1);
}

// A 3000 × 2000 background picture, decoded, filling a 2048 × 2048 canvas: it is enlarged
// slightly to cover the canvas's height, the case where every pixel is interpolated.
void backgroundFill2048(benchmark::State& state)
{
    useThreads(state);
    QImage picture(3000, 2000, RasterImage::pixelFormat);
    {
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 2000);
        sky.setColorAt(0, QColor(120, 170, 230));
        sky.setColorAt(1, QColor(160, 120, 80));
        painter.fillRect(picture.rect(), sky);
        painter.fillRect(QRect(0, 1400, 3000, 600), QColor(150, 110, 75));
    }
    const CanvasGeometry geometry({ 2048, 2048 });
    const QRectF target = geometry.fillRect(picture.size());
    QImage canvas(2048, 2048, RasterImage::pixelFormat);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        CanvasPainting::drawFill(canvas, picture, target);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    cv::setNumThreads(-1);
}

} // namespace

BENCHMARK(backgroundFill2048)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderExport2048)->ArgsProduct({ { 1, 0 }, { 0, 1 } })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeRenderInputs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderOverPicture)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderOverPictureColdCache)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(previewLayer1000)->ArgsProduct({ { 1, 0 }, { 0, 1 } })->Unit(benchmark::kMillisecond)->UseRealTime();
