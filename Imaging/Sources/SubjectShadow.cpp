#include "SubjectShadow.h"

#include "PixelLoops.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvia {

namespace {

// Standard deviations, in pixels of the reduced plane, that the blur works at.
constexpr double reducedDeviation = 2.5;

// One silhouette as a small plane of coverage and where it lies on the canvas: plane pixel
// (i, j) covers the canvas from (origin.x + i × step.x, origin.y + j × step.y), one step wide.
struct Silhouette {
    cv::Mat coverage; // CV_8U, 255 × the silhouette's opacity at most
    cv::Point2d origin;
    cv::Point2d step;

    // The silhouette scaled up to canvas pixels: its position rounded to whole pixels, which a
    // blur of several pixels hides. Resizing runs on OpenCV's separable fixed-point path,
    // several times faster than a general warp.
    cv::Rect placement() const
    {
        return cv::Rect(int(std::lround(origin.x)), int(std::lround(origin.y)),
            std::max(1, int(std::lround(coverage.cols * step.x))),
            std::max(1, int(std::lround(coverage.rows * step.y))));
    }

    cv::Rect extent(const cv::Size& canvas) const { return placement() & cv::Rect(cv::Point(), canvas); }

    // The scaled-up coverage over `area` (a part of extent()) written into `target`.
    void sample(const cv::Rect& area, cv::Mat target) const
    {
        const cv::Rect placed = placement();
        cv::Mat scaled;
        cv::resize(coverage, scaled, placed.size(), 0, 0, cv::INTER_LINEAR);
        scaled(area - placed.tl()).copyTo(target);
    }
};

// `alpha` (the subject's coverage over `area` of the canvas) drawn into `height` canvas pixels
// from `top`, blurred by `deviation` canvas pixels and multiplied by `opacity`.
Silhouette silhouette(
    const cv::Mat& alpha, const cv::Rect& area, double top, double height, double deviation, double opacity)
{
    const double reduction = std::max(1.0, deviation / reducedDeviation);
    const cv::Size size(
        std::max(1, int(std::ceil(area.width / reduction))), std::max(1, int(std::ceil(height / reduction))));
    cv::Mat reduced;
    cv::resize(alpha, reduced, size, 0, 0, cv::INTER_AREA);

    Silhouette result;
    result.step = { double(area.width) / size.width, height / size.height };
    // Room for the blur to spread: three standard deviations on each side.
    const int marginX = int(std::ceil(3 * deviation / result.step.x));
    const int marginY = int(std::ceil(3 * deviation / result.step.y));
    cv::Mat padded;
    cv::copyMakeBorder(reduced, padded, marginY, marginY, marginX, marginX, cv::BORDER_CONSTANT, 0);
    padded.convertTo(padded, CV_32F, opacity);
    cv::GaussianBlur(
        padded, padded, cv::Size(0, 0), deviation / result.step.x, deviation / result.step.y, cv::BORDER_CONSTANT);
    // Eight bits are plenty for a smooth shadow and let the scaling up run on OpenCV's fast
    // fixed-point path.
    padded.convertTo(result.coverage, CV_8U);
    result.origin = { area.x - marginX * result.step.x, top - marginY * result.step.y };
    return result;
}

} // namespace

void SubjectShadow::castUnder(cv::Mat& layer, const cv::Rect& visible, const QRectF& placed) const
{
    CV_Assert(layer.type() == CV_8UC4);
    const cv::Size canvas = layer.size();
    const cv::Rect area = visible & cv::Rect(cv::Point(), canvas);
    if (amount <= 0 || area.empty())
        return;

    cv::Mat alpha;
    cv::extractChannel(layer(area), alpha, 3);

    // The contact shadow maps each subject row y to bottom + 0.02 h − 0.08 (bottom − y).
    const double bottom = placed.y() + placed.height();
    const double contactBase = bottom + 0.02 * placed.height();
    const double contactTop = contactBase - 0.08 * (bottom - area.y);
    const double contactHeight = 0.08 * area.height;
    const Silhouette contact
        = silhouette(alpha, area, contactTop, contactHeight, 0.01 * canvas.width, std::min(0.85 * amount, 1.0));
    const Silhouette soft
        = silhouette(alpha, area, area.y + 0.012 * canvas.height, area.height, 0.03 * canvas.width, 0.3 * amount);

    const cv::Rect softArea = soft.extent(canvas);
    const cv::Rect contactArea = contact.extent(canvas);
    const cv::Rect shaded = softArea | contactArea;
    if (shaded.empty())
        return;
    cv::Mat soft8(shaded.size(), CV_8U, cv::Scalar(0));
    cv::Mat contact8(shaded.size(), CV_8U, cv::Scalar(0));
    if (!softArea.empty())
        soft.sample(softArea, soft8(softArea - shaded.tl()));
    if (!contactArea.empty())
        contact.sample(contactArea, contact8(contactArea - shaded.tl()));

    // Contact over soft, c + s × (1 − c), and the subject over that shadow. The shadow is black,
    // so premultiplied colour stays as it is and only coverage grows where the subject is not
    // opaque.
    const auto over = [](int top, int under) {
        const int product = under * (255 - top) + 128;
        return top + ((product + (product >> 8)) >> 8);
    };
    cv::Mat target = layer(shaded);
    forEachRowBand(target.rows, target.step, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = target.ptr<std::uint8_t>(y);
            const std::uint8_t* softRow = soft8.ptr<std::uint8_t>(y);
            const std::uint8_t* contactRow = contact8.ptr<std::uint8_t>(y);
            for (int x = 0; x < target.cols; ++x)
                pixel[x * 4 + 3] = std::uint8_t(over(pixel[x * 4 + 3], over(contactRow[x], softRow[x])));
        }
    });
}

} // namespace corvia
