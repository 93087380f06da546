#include "PhotoProcessor.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "RasterFixtures.h"
#include "RasterImage.h"
#include "SyntheticProductScene.h"

#include <QThread>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace corvia {
namespace {

using RasterFixtures::filled;
using RasterFixtures::written;

QByteArray png(const cv::Mat& rgba)
{
    return written(synthetic::imageOf(rgba), "png");
}

// The alpha channel of encoded image bytes.
cv::Mat alphaOf(const QByteArray& data)
{
    return synthetic::alphaChannel(RasterImage::decode(data, 4096));
}

// An 80 × 40 blue product on a 200 × 100 white sweep, as PNG: work for the fallback.
QByteArray productOnSweep()
{
    QImage sweep = filled(200, 100, qRgb(245, 245, 245));
    for (int y = 30; y < 70; ++y)
        for (int x = 60; x < 140; ++x)
            sweep.setPixel(x, y, qRgb(20, 60, 160));
    return written(sweep, "png");
}

template <typename T> PhotoError photoErrorOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const PhotoError& error) {
        return error;
    }
    ADD_FAILURE() << "the operation succeeded";
    return PhotoError::processing({});
}

// A detector that does whatever the test tells it to.
class ScriptedDetector final : public SubjectMaskDetecting {
public:
    explicit ScriptedDetector(std::function<cv::Mat(const cv::Mat&, const std::stop_token&)> answer)
        : m_answer(std::move(answer))
    {
    }
    cv::Mat detect(const cv::Mat& rgba, const std::stop_token& token) const override { return m_answer(rgba, token); }

private:
    std::function<cv::Mat(const cv::Mat&, const std::stop_token&)> m_answer;
};

std::shared_ptr<const SubjectMaskDetecting> failingWith(PhotoError error)
{
    return std::make_shared<ScriptedDetector>(
        [error](const cv::Mat&, const std::stop_token&) -> cv::Mat { throw error; });
}

TEST(PhotoProcessor, normalizesToAtMost4096PixelsAsPng)
{
    PhotoProcessor processor;
    const QByteArray large = written(filled(5000, 2500, qRgb(30, 90, 200), QImage::Format_RGB32), "jpeg", 90);
    const QByteArray small = written(filled(300, 200, qRgb(30, 90, 200), QImage::Format_RGB32), "jpeg", 90);

    const QByteArray normalizedLarge = processor.normalize(large, {}).result();
    const QByteArray normalizedSmall = processor.normalize(small, {}).result();

    EXPECT_TRUE(normalizedLarge.startsWith("\x89PNG"));
    EXPECT_EQ(RasterImage::decode(normalizedLarge, 8192).size(), QSize(4096, 2048));
    EXPECT_EQ(RasterImage::decode(normalizedSmall, 8192).size(), QSize(300, 200));
    EXPECT_EQ(photoErrorOf(processor.normalize("not a picture", {})).kind(), PhotoError::Kind::unreadableImage);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(processor.normalize(small, stop.get_token()).waitForFinished(), Platform::CancellationError);
}

TEST(PhotoProcessor, cutsOutTheSubjectOfAPhoto)
{
    PhotoProcessor processor;
    const synthetic::Scene scene
        = synthetic::scene(synthetic::Backdrop::gradient, synthetic::Product::bottle, { 900, 700 });

    const cv::Mat alpha = alphaOf(processor.removeBackground(png(scene.rgba), {}).result());

    ASSERT_EQ(alpha.size(), scene.mask.size());
    EXPECT_GE(synthetic::intersectionOverUnion(alpha, scene.mask), 0.98);
    EXPECT_EQ(alpha.at<uchar>(0, 0), 0);
}

// What comes back, or what the user is told, for pictures the cut-out cannot work on as usual.
TEST(PhotoProcessor, handlesPicturesWithoutAClearSubject)
{
    PhotoProcessor processor;

    // Transparent pictures count as cut out already and come back as they are.
    QImage almostOpaque = filled(40, 30, qRgba(200, 20, 20, 255));
    almostOpaque.setPixel(5, 5, qRgba(200, 20, 20, 249));
    for (const QImage& cutOut : { filled(40, 30, qRgba(0, 0, 0, 0)), almostOpaque }) {
        const QByteArray result = processor.removeBackground(written(cutOut, "png"), {}).result();
        EXPECT_EQ(RasterImage(RasterImage::decode(result, 4096)), RasterImage(cutOut));
    }

    // A single pixel is too little for the detector to run; the fallback finds nothing to
    // keep either, and the user hears the detector's reason.
    EXPECT_EQ(photoErrorOf(processor.removeBackground(written(filled(1, 1, qRgb(200, 20, 20)), "png"), {})),
        SubjectMaskDetecting::unavailable());

    // A blank wall: no subject, and the fallback would remove everything.
    EXPECT_EQ(
        photoErrorOf(processor.removeBackground(written(filled(320, 240, qRgb(228, 226, 220)), "png"), {})).kind(),
        PhotoError::Kind::noSubject);

    // A picture that is all subject: no backdrop along the border, and corners of several
    // colours for the fallback, whose own complaint is not what the user sees.
    // The patches have a matrix of their own, so resizing reads none that it has already written.
    cv::Mat patches(6, 8, CV_8UC3);
    cv::RNG(5).fill(patches, cv::RNG::UNIFORM, 0, 256);
    cv::Mat allSubject;
    cv::resize(patches, allSubject, cv::Size(320, 240), 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(allSubject, allSubject, cv::COLOR_RGB2RGBA);
    EXPECT_EQ(photoErrorOf(processor.removeBackground(png(allSubject), {})).kind(), PhotoError::Kind::noSubject);
}

TEST(PhotoProcessor, fallsBackToPlainBackgroundRemovalWhenDetectionFails)
{
    const PhotoError unavailable = SubjectMaskDetecting::unavailable();
    PhotoProcessor processor(failingWith(unavailable));

    // A product on a plain sweep: the fallback removes the sweep.
    const cv::Mat alpha = alphaOf(processor.removeBackground(productOnSweep(), {}).result());
    EXPECT_EQ(alpha.at<uchar>(0, 0), 0);
    EXPECT_EQ(alpha.at<uchar>(50, 100), 255);
    EXPECT_EQ(cv::countNonZero(alpha), 80 * 40);

    // When the fallback fails too (a blank wall, nothing to keep), the detector's error is
    // reported, not the fallback's noSubject.
    EXPECT_EQ(photoErrorOf(processor.removeBackground(written(filled(200, 100, qRgb(245, 245, 245)), "png"), {})),
        unavailable);
    // Nor its complaint about several background colours.
    QImage twoTone = filled(200, 100, qRgb(245, 245, 245));
    for (int y = 50; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            twoTone.setPixel(x, y, qRgb(90, 60, 30));
    PhotoProcessor noSubjectProcessor(failingWith(PhotoError::noSubject()));
    EXPECT_EQ(photoErrorOf(noSubjectProcessor.removeBackground(written(twoTone, "png"), {})), PhotoError::noSubject());
}

// Outdoor scenes hold no product. The detector says so, and the fallback must not overrule it by
// carving a "subject" out of grass or leaves whose colours stay near the corners'.
TEST(PhotoProcessor, findsNoSubjectInAScene)
{
    PhotoProcessor processor;
    PhotoProcessor unavailableProcessor(failingWith(SubjectMaskDetecting::unavailable()));
    for (const auto kind : { synthetic::Landscape::meadow, synthetic::Landscape::forestPath }) {
        for (const unsigned seed : { 7u, 8u, 9u }) {
            const QByteArray photo = png(synthetic::landscape(kind, { 800, 600 }, seed));
            const std::string name = std::string(synthetic::name(kind)) + " " + std::to_string(seed);
            EXPECT_EQ(photoErrorOf(processor.removeBackground(photo, {})), PhotoError::noSubject()) << name;
            EXPECT_EQ(
                photoErrorOf(unavailableProcessor.removeBackground(photo, {})), SubjectMaskDetecting::unavailable())
                << name;
        }
    }
}

TEST(PhotoProcessor, cancellationWinsOverTheFallback)
{
    // The photo suits the fallback, so only cancellation can stop a result.
    const QByteArray photo = productOnSweep();

    // The detector notices the cancellation itself.
    std::stop_source first;
    PhotoProcessor noticing(
        std::make_shared<ScriptedDetector>([&](const cv::Mat&, const std::stop_token& token) -> cv::Mat {
            first.request_stop();
            Platform::checkCancellation(token);
            return {};
        }));
    EXPECT_THROW(noticing.removeBackground(photo, first.get_token()).waitForFinished(), Platform::CancellationError);

    // The user cancels while the detector fails for another reason.
    std::stop_source second;
    PhotoProcessor failing(std::make_shared<ScriptedDetector>([&](const cv::Mat&, const std::stop_token&) -> cv::Mat {
        second.request_stop();
        throw PhotoError::noSubject();
    }));
    EXPECT_THROW(failing.removeBackground(photo, second.get_token()).waitForFinished(), Platform::CancellationError);
}

TEST(PhotoProcessor, runsOneImageOperationAtATime)
{
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    PhotoProcessor processor(std::make_shared<ScriptedDetector>([&](const cv::Mat& rgba, const std::stop_token&) {
        mostAtOnce = std::max(mostAtOnce.load(), ++running);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --running;
        cv::Mat mask(rgba.size(), CV_8U, cv::Scalar(0));
        mask(cv::Rect(2, 2, 4, 4)).setTo(255);
        return mask;
    }));
    const QByteArray photo = written(filled(40, 40, qRgb(10, 200, 10)), "png");

    // Calls from several threads, as the store and the editor's previews make them.
    QList<QFuture<QByteArray>> results;
    std::vector<std::thread> callers;
    std::mutex lock;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            auto future = processor.removeBackground(photo, {});
            std::lock_guard guard(lock);
            results.append(future);
        });
    }
    for (auto& caller : callers)
        caller.join();
    for (auto& result : results)
        EXPECT_EQ(cv::countNonZero(alphaOf(result.result())), 16);
    EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(PhotoProcessor, removesAPlainBackground)
{
    PhotoProcessor processor;
    QImage sweep = filled(100, 100, qRgb(250, 250, 250));
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            sweep.setPixel(x, y, qRgb(0, 0, 0));

    const cv::Mat alpha = alphaOf(processor.removePlainBackground(written(sweep, "png"), {}).result());

    EXPECT_EQ(cv::countNonZero(alpha), 400);
    EXPECT_EQ(
        photoErrorOf(processor.removePlainBackground("not a picture", {})).kind(), PhotoError::Kind::unreadableImage);
}

TEST(PhotoProcessor, appliesABrushStroke)
{
    PhotoProcessor processor;
    const QByteArray photo = written(filled(100, 100, qRgb(10, 200, 10)), "png");
    const BrushStroke erase { { { 0.5, 0.5 } }, 0.05, BrushMode::erase };

    const cv::Mat erased = alphaOf(processor.brush(photo, photo, erase, {}).result());
    EXPECT_EQ(erased.at<uchar>(50, 50), 0);
    EXPECT_EQ(erased.at<uchar>(10, 10), 255);

    // The stroke's own checks hold: an original of another size cannot be restored from.
    const QByteArray smaller = written(filled(50, 50, qRgb(10, 200, 10)), "png");
    EXPECT_EQ(photoErrorOf(processor.brush(photo, smaller, erase, {})).kind(), PhotoError::Kind::invalidRecipe);
}

TEST(PhotoProcessor, rendersFinishedPhotosAndPreviewLayersOnItsQueue)
{
    PhotoProcessor processor;
    const QByteArray photo = written(filled(40, 40, qRgb(10, 200, 10)), "png");
    EditRecipe recipe;
    recipe.canvas = { 2048, 1536 };

    QFuture<QByteArray> rendered = processor.render(photo, {}, {}, recipe, PhotoExportFormat::png, 1000, {});
    EXPECT_EQ(RasterImage::decode(rendered.result(), 4096).size(), QSize(1000, 750));
    QFuture<QImage> overlay = processor.renderLayer(PreviewLayer::overlay, photo, {}, recipe, 500, {});
    EXPECT_EQ(overlay.result().size(), QSize(500, 375));

    recipe.background = PhotoBackground::image;
    EXPECT_EQ(photoErrorOf(processor.render(photo, {}, {}, recipe, PhotoExportFormat::jpeg, {}, {})).kind(),
        PhotoError::Kind::missingAsset);
}

} // namespace
} // namespace corvia
