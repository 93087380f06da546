// One automatic cut-out of a 12-megapixel product photo (4000 × 3000, below the 4096-pixel
// working limit, so nothing is scaled away), scored against the photo's known mask. The
// counters report the intersection over union beside the time, since a faster cut-out that
// finds less of the product is no improvement.

#include "PackagedPictureScenes.h"
#include "PhotoProcessor.h"
#include "RasterImage.h"
#include "SubjectMaskDetector.h"
#include "SyntheticProductScene.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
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
    const bool verbose = std::getenv("CORVIA_CUTOUT_EVALUATION_DUMP") != nullptr;
    double total = 0.0;
    for (auto _ : state) {
        total = 0.0;
        int index = 0;
        for (const Sample& sample : samples) {
            double score = 0.0;
            try {
                const cv::Mat mask = detector.detect(sample.rgba, {});
                score = sample.truth.empty() ? 0.0 : synthetic::intersectionOverUnion(mask, sample.truth);
            } catch (const PhotoError& error) {
                score = sample.truth.empty() && error.kind() == PhotoError::Kind::noSubject ? 1.0 : 0.0;
            }
            total += score;
            if (verbose)
                std::printf("%-10s %2d %.3f\n", tierName(tier), index, score);
            ++index;
        }
    }
    state.counters["photos"] = double(samples.size());
    state.counters[tier == Tier::negatives ? "right" : "IoU"] = total / double(samples.size());
    state.SetLabel(tierName(tier));
}

// The evaluation set composed from pictures that Debian packages install (PackagedPictureScenes.h):
// mean intersection over union per tier, the share of negatives answered "no subject", and the
// mean time per photo. With CORVIA_CUTOUT_EVALUATION_DUMP set to a folder, each photo, its truth
// and the detector's mask are written there as PNG to look at, and every photo's score is printed.
struct Score {
    double value = 0.0; // IoU, or 1/0 for a negative's "no subject"
    std::string answer; // empty, or the detector's refusal
};

Score scored(const SubjectMaskDetector& detector, const packaged::Photo& photo, cv::Mat* mask)
{
    try {
        *mask = detector.detect(photo.rgba, {});
        return { photo.truth.empty() ? 0.0 : synthetic::intersectionOverUnion(*mask, photo.truth), {} };
    } catch (const PhotoError& error) {
        *mask = cv::Mat::zeros(photo.rgba.size(), CV_8U);
        const bool nothing = error.kind() == PhotoError::Kind::noSubject;
        return { photo.truth.empty() && nothing ? 1.0 : 0.0, nothing ? "no subject" : error.what() };
    }
}

void writePng(const std::filesystem::path& path, const cv::Mat& pixels)
{
    QImage image = pixels.channels() == 4
        ? QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_RGBA8888)
        : QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_Grayscale8);
    image.save(QString::fromStdString(path.string()), "PNG");
}

// The packaged pictures are there (else the benchmark is skipped, naming what is missing), and
// OpenCV works on 4 threads, as the cut-out's time and memory targets assume.
bool readyForPackagedScenes(benchmark::State& state)
{
    if (const auto missing = packaged::missingPictures(); !missing.empty()) {
        state.SkipWithError(("missing " + missing.front() + "; run scripts/setup").c_str());
        return false;
    }
    cv::setNumThreads(4);
    return true;
}

// The detector's parameters that take the network's answer wherever it has one (the classical
// answer only where the network sees nothing on a backdrop): the reference for the choice.
SubjectMaskDetector::Parameters networkFirst()
{
    SubjectMaskDetector::Parameters parameters;
    parameters.networkCertainty = 0.0;
    parameters.agreement = 2.0;
    return parameters;
}

// One tier scored with `detector`; dumped masks are named <tier>-<index>-<maskName>.png.
void evaluatePackagedTier(benchmark::State& state, const SubjectMaskDetector& detector, const std::string& maskName)
{
    const auto tier = packaged::allTiers[state.range(0)];
    if (!readyForPackagedScenes(state))
        return;
    const std::vector<packaged::Photo> photos = packaged::scenes(tier, { 1600, 1200 });
    const char* dump = std::getenv("CORVIA_CUTOUT_EVALUATION_DUMP");
    double total = 0.0;
    std::chrono::duration<double, std::milli> elapsed {};
    for (auto _ : state) {
        total = 0.0;
        int index = 0;
        for (const auto& photo : photos) {
            cv::Mat mask;
            const auto start = std::chrono::steady_clock::now();
            const Score score = scored(detector, photo, &mask);
            elapsed += std::chrono::steady_clock::now() - start;
            total += score.value;
            if (dump) {
                const std::filesystem::path folder(dump);
                std::filesystem::create_directories(folder);
                const std::string base = std::string(packaged::name(tier)) + "-" + std::to_string(index);
                writePng(folder / (base + "-photo.png"), photo.rgba);
                writePng(folder / (base + "-" + maskName + ".png"), mask);
                if (!photo.truth.empty())
                    writePng(folder / (base + "-truth.png"), photo.truth);
                std::printf("%-10s %2d %.3f %-12s %s\n", std::string(packaged::name(tier)).c_str(), index, score.value,
                    score.answer.c_str(), photo.label.c_str());
            }
            ++index;
        }
    }
    state.counters["photos"] = double(photos.size());
    state.counters[tier == packaged::Tier::negatives ? "right" : "IoU"] = total / double(photos.size());
    state.counters["ms/photo"] = elapsed.count() / double(photos.size() * state.iterations());
    state.SetLabel(std::string(packaged::name(tier)));
}

void packagedCutoutEvaluation(benchmark::State& state)
{
    evaluatePackagedTier(state, SubjectMaskDetector(), "mask");
}

// Resident memory in kilobytes: the peak since the last reset, or the current amount.
long residentKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// One 12-megapixel packaged photo (the first of the tier) on 4 threads: the time, and the most
// memory the detection needed on top of what the process held before it (the kernel's peak
// resident size is reset first).
void packagedSubjectMask12MP(benchmark::State& state)
{
    const auto tier = packaged::allTiers[state.range(0)];
    if (!readyForPackagedScenes(state))
        return;
    const packaged::Photo photo = packaged::scene(tier, 0, { 4000, 3000 });
    const SubjectMaskDetector detector;
    cv::Mat mask;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mask.release();
        // Freed memory that the allocator keeps counts as resident and would be reused unseen.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKilobytes("VmRSS:");
        state.ResumeTiming();
        benchmark::DoNotOptimize(mask = detector.detect(photo.rgba, {}));
        state.PauseTiming();
        peak = std::max(peak, residentKilobytes("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["IoU"] = synthetic::intersectionOverUnion(mask, photo.truth);
    state.counters["peak MB"] = double(peak) / 1024.0;
    state.SetLabel(std::string(packaged::name(tier)) + ": " + photo.label);
}

BENCHMARK(packagedCutoutEvaluation)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(packagedSubjectMask12MP)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(cutoutEvaluation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(subjectMask12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(removeBackground12MP)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

namespace {

// What the full-size refinement makes of a perfect coarse mask (the truth reduced to the size
// the detector works at): the most any answer can score, so that a tier's gap shows whether
// detection or the edge is what loses it.
void packagedRefinementBound(benchmark::State& state)
{
    const auto tier = packaged::allTiers[state.range(0)];
    if (!readyForPackagedScenes(state))
        return;
    const std::vector<packaged::Photo> photos = packaged::scenes(tier, { 1600, 1200 });
    const int workingDimension = SubjectMaskDetector::Parameters().workingDimension;
    double total = 0.0;
    for (auto _ : state) {
        total = 0.0;
        for (const auto& photo : photos) {
            const double scale = double(workingDimension) / std::max(photo.rgba.cols, photo.rgba.rows);
            cv::Mat coarse;
            cv::resize(photo.truth, coarse, cv::Size(), scale, scale, cv::INTER_AREA);
            coarse = coarse >= 128;
            const double score
                = synthetic::intersectionOverUnion(SubjectMaskDetector::refinedMask(photo.rgba, coarse), photo.truth);
            total += score;
            if (std::getenv("CORVIA_CUTOUT_EVALUATION_DUMP"))
                std::printf("%-10s %.3f %s\n", std::string(packaged::name(tier)).c_str(), score, photo.label.c_str());
        }
    }
    state.counters["IoU"] = total / double(photos.size());
    state.SetLabel(std::string(packaged::name(tier)));
}

BENCHMARK(packagedRefinementBound)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

// The two answers the detector chooses between, each on its own over the packaged set, as the
// reference for the choice: the classical path alone (range 1 = 0), or the network's answer
// wherever it has one (range 1 = 1; the classical answer only where the network sees nothing on
// a backdrop).
void packagedCutoutAnswers(benchmark::State& state)
{
    const bool network = state.range(1) == 1;
    SubjectMaskDetector::Parameters parameters = network ? networkFirst() : SubjectMaskDetector::Parameters();
    parameters.useNetwork = network;
    evaluatePackagedTier(state, SubjectMaskDetector(parameters), network ? "network" : "classical");
    state.SetLabel(
        std::string(packaged::name(packaged::allTiers[state.range(0)])) + (network ? ", network" : ", classical"));
}

BENCHMARK(packagedCutoutAnswers)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 4, 1), { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

namespace {

// Scenes of the network's training recipe that it never trained on (tools/cutout-network/
// held_out.py writes them into the folder CORVIA_CUTOUT_HELD_OUT names), where the choice between
// the two answers is set. Each photo is cut out three ways: as the detector chooses, by the
// classical path alone and by the network's answer wherever it has one. With
// CORVIA_CUTOUT_EVALUATION_DUMP set, every photo's three scores are printed (a negative scores 1
// for "no subject").
void heldOutCutoutEvaluation(benchmark::State& state)
{
    const char* folder = std::getenv("CORVIA_CUTOUT_HELD_OUT");
    if (!folder) {
        state.SkipWithError("CORVIA_CUTOUT_HELD_OUT names no folder; see tools/cutout-network/held_out.py");
        return;
    }
    struct Scene {
        packaged::Photo photo;
        std::string name;
    };
    std::vector<Scene> scenes;
    for (int index = 0;; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", index);
        const std::filesystem::path base = std::filesystem::path(folder) / name;
        const QImage photo(QString::fromStdString(base.string() + "-photo.png"));
        const QImage truth(QString::fromStdString(base.string() + "-truth.png"));
        if (photo.isNull() || truth.isNull())
            break;
        const QImage rgba = photo.convertToFormat(QImage::Format_RGBA8888);
        const QImage grey = truth.convertToFormat(QImage::Format_Grayscale8);
        Scene scene;
        scene.name = name;
        scene.photo.rgba
            = cv::Mat(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar*>(rgba.constBits()), rgba.bytesPerLine())
                  .clone();
        const cv::Mat alpha
            = cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()), grey.bytesPerLine());
        // A scene whose product covers less than a detector could call a subject counts as empty.
        if (cv::countNonZero(alpha >= 128) >= 0.002 * double(alpha.total()))
            scene.photo.truth = alpha.clone();
        scenes.push_back(std::move(scene));
    }
    if (scenes.empty()) {
        state.SkipWithError("no NNN-photo.png and NNN-truth.png in CORVIA_CUTOUT_HELD_OUT");
        return;
    }
    cv::setNumThreads(4);

    SubjectMaskDetector::Parameters classicalOnly;
    classicalOnly.useNetwork = false;
    const SubjectMaskDetector detectors[]
        = { SubjectMaskDetector(), SubjectMaskDetector(classicalOnly), SubjectMaskDetector(networkFirst()) };
    const bool verbose = std::getenv("CORVIA_CUTOUT_EVALUATION_DUMP") != nullptr;
    double products[3] = {}, negatives[3] = {};
    int productCount = 0;
    for (auto _ : state) {
        for (const Scene& scene : scenes) {
            double scores[3];
            for (int way = 0; way < 3; ++way) {
                cv::Mat mask;
                scores[way] = scored(detectors[way], scene.photo, &mask).value;
                (scene.photo.truth.empty() ? negatives : products)[way] += scores[way];
            }
            productCount += scene.photo.truth.empty() ? 0 : 1;
            if (verbose)
                std::printf("held-out %s %s chosen %.3f classical %.3f network %.3f\n", scene.name.c_str(),
                    scene.photo.truth.empty() ? "negative" : "product ", scores[0], scores[1], scores[2]);
        }
    }
    const double negativeCount = double(scenes.size() * state.iterations()) - productCount;
    const char* ways[] = { "chosen", "classical", "network" };
    for (int way = 0; way < 3; ++way) {
        state.counters[std::string(ways[way]) + " IoU"] = products[way] / std::max(1, productCount);
        state.counters[std::string(ways[way]) + " right"] = negatives[way] / std::max(1.0, negativeCount);
    }
    state.counters["photos"] = double(scenes.size());
}

BENCHMARK(heldOutCutoutEvaluation)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
