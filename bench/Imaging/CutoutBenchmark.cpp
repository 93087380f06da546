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

#include <opencv2/imgproc.hpp>

#include <map>
#include <string>
#include <vector>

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

// The evaluation set: three products over three seeds on each kind of background (on the
// backdrops with shadows 45, 60 and 75 % darker than the backdrop; the busy ones soft as a
// portrait lens leaves them, every other one with a sharp ball cut by the frame's edge), and
// photos with nothing to find. A tier reports its mean intersection over union; a
// photo without a subject scores 1 for "no subject" and 0 for anything else. The time is for
// the whole tier.
enum class Tier { plain, gradient, textured, garden, room, negatives };

struct Sample {
    cv::Mat rgba;
    cv::Mat truth; // empty for a photo with nothing to find
};

std::vector<Sample> tierSamples(Tier tier)
{
    const cv::Size size(1600, 1200);
    std::vector<Sample> samples;
    if (tier == Tier::negatives) {
        for (const unsigned seed : { 1u, 2u, 3u }) {
            for (const auto kind : { synthetic::Landscape::meadow, synthetic::Landscape::forestPath })
                samples.push_back({ synthetic::landscape(kind, size, seed), {} });
        }
        cv::Mat patches(12, 16, CV_8UC3);
        cv::RNG(11).fill(patches, cv::RNG::UNIFORM, 0, 256);
        cv::Mat patchwork;
        cv::resize(patches, patchwork, size, 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(patchwork, patchwork, cv::COLOR_RGB2RGBA);
        samples.push_back({ patchwork, {} });
        return samples;
    }
    // A studio's shadows, from soft to deep.
    const double shadows[] = { 0.45, 0.6, 0.75 };
    for (const unsigned seed : { 1u, 2u, 3u }) {
        for (const auto product : { synthetic::Product::bottle, synthetic::Product::mug, synthetic::Product::box }) {
            synthetic::Scene scene;
            if (tier == Tier::garden || tier == Tier::room)
                scene
                    = synthetic::busyScene(tier == Tier::garden ? synthetic::Setting::garden : synthetic::Setting::room,
                        product, size, 0.01, seed % 2 == 1, seed);
            else
                scene = synthetic::scene(synthetic::Backdrop(int(tier)), product, size, seed, shadows[seed - 1]);
            samples.push_back({ scene.rgba, scene.mask });
        }
    }
    return samples;
}

const char* tierName(Tier tier)
{
    static const char* const names[] = { "plain", "gradient", "textured", "busy garden", "busy room", "negatives" };
    return names[int(tier)];
}

void cutoutEvaluation(benchmark::State& state)
{
    const Tier tier = Tier(state.range(0));
    const std::vector<Sample> samples = tierSamples(tier);
    const SubjectMaskDetector detector;
    double total = 0.0;
    for (auto _ : state) {
        total = 0.0;
        for (const Sample& sample : samples) {
            try {
                const cv::Mat mask = detector.detect(sample.rgba, {});
                total += sample.truth.empty() ? 0.0 : synthetic::intersectionOverUnion(mask, sample.truth);
            } catch (const PhotoError& error) {
                total += sample.truth.empty() && error.kind() == PhotoError::Kind::noSubject ? 1.0 : 0.0;
            }
        }
    }
    state.counters["photos"] = double(samples.size());
    state.counters[tier == Tier::negatives ? "right" : "IoU"] = total / double(samples.size());
    state.SetLabel(tierName(tier));
}

BENCHMARK(cutoutEvaluation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(subjectMask12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(removeBackground12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
