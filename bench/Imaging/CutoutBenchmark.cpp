// One automatic cut-out of a 12-megapixel product photo (4000 × 3000, below the 4096-pixel
// working limit, so nothing is scaled away), scored against the photo's known mask. The
// counters report the intersection over union beside the time, since a faster cut-out that
// finds less of the product is no improvement.

#include "PhotoProcessor.h"
#include "RasterImage.h"
#include "SubjectMaskDetector.h"
#include "SyntheticProductScene.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <map>
#include <string>

namespace {

using namespace corvia;

const synthetic::Scene& photo(synthetic::Backdrop backdrop)
{
    static std::map<synthetic::Backdrop, synthetic::Scene> scenes;
    auto found = scenes.find(backdrop);
    if (found == scenes.end())
        found = scenes.emplace(backdrop, synthetic::scene(backdrop, synthetic::Product::bottle, { 4000, 3000 })).first;
    return found->second;
}

// The detector alone, on pixels already in memory.
void subjectMask12MP(benchmark::State& state)
{
    const auto& scene = photo(synthetic::Backdrop(state.range(0)));
    const SubjectMaskDetector detector;
    cv::Mat mask;
    for (auto _ : state)
        benchmark::DoNotOptimize(mask = detector.detect(scene.rgba, {}));
    state.counters["IoU"] = synthetic::intersectionOverUnion(mask, scene.mask);
    state.SetLabel(std::string(synthetic::name(synthetic::Backdrop(state.range(0)))));
}

// The whole requirement as the store calls it: PNG in, decode, cut-out, PNG out.
void removeBackground12MP(benchmark::State& state)
{
    const auto& scene = photo(synthetic::Backdrop(state.range(0)));
    const QByteArray png = RasterImage::encode(synthetic::imageOf(scene.rgba), PhotoExportFormat::png);
    PhotoProcessor processor;
    QByteArray cutout;
    for (auto _ : state)
        benchmark::DoNotOptimize(cutout = processor.removeBackground(png, {}).result());
    state.counters["IoU"]
        = synthetic::intersectionOverUnion(synthetic::alphaChannel(RasterImage::decode(cutout, 4096)), scene.mask);
    state.SetLabel(std::string(synthetic::name(synthetic::Backdrop(state.range(0)))));
}

BENCHMARK(subjectMask12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(removeBackground12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
