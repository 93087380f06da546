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
    cv::Mat coverage; // CV_32F, 0 to the silhouette's opacity
    cv::Point2d origin;
    cv::Point2d step;

    cv::Rect extent(const cv::Size& canvas) const
    {
        const int left = int(std::floor(origin.x));
        const int top = int(std::floor(origin.y));
        const int right = int(std::ceil(origin.x + coverage.cols * step.x));
        const int bottom = int(std::ceil(origin.y + coverage.rows * step.y));
        return cv::Rect(left, top, right - left, bottom - top) & cv::Rect(cv::Point(), canvas);
    }

    // The coverage scaled up onto the canvas part `area`, bilinearly between plane pixel centres.
    cv::Mat sampled(const cv::Rect& area) const
    {
        const cv::Matx23d toPlane(1 / step.x, 0, (area.x + 0.5 - origin.x) / step.x - 0.5, 0, 1 / step.y,
                                  (area.y + 0.5 - origin.y) / step.y - 0.5);
        cv::Mat result;
        cv::warpAffine(coverage, result, toPlane, area.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, 0);
        return result;
    }
};

// `alpha` (the subject's coverage over `area` of the canvas) drawn into `height` canvas pixels
// from `top`, blurred by `deviation` canvas pixels and multiplied by `opacity`.
Silhouette silhouette(const cv::Mat& alpha, const cv::Rect& area, double top, double height, double deviation,
                      double opacity)
{
    const double reduction = std::max(1.0, deviation / reducedDeviation);
    const cv::Size size(std::max(1, int(std::ceil(area.width / reduction))),
                        std::max(1, int(std::ceil(height / reduction))));
    cv::Mat reduced;
    cv::resize(alpha, reduced, size, 0, 0, cv::INTER_AREA);

    Silhouette result;
    result.step = { double(area.width) / size.width, height / size.height };
    // Room for the blur to spread: three standard deviations on each side.
    const int marginX = int(std::ceil(3 * deviation / result.step.x));
    const int marginY = int(std::ceil(3 * deviation / result.step.y));
    cv::Mat padded;
    cv::copyMakeBorder(reduced, padded, marginY, marginY, marginX, marginX, cv::BORDER_CONSTANT, 0);
    padded.convertTo(padded, CV_32F, opacity / 255.0);
    cv::GaussianBlur(padded, result.coverage, cv::Size(0, 0), deviation / result.step.x, deviation / result.step.y,
                     cv::BORDER_CONSTANT);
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
    const Silhouette contact = silhouette(alpha, area, contactTop, contactHeight, 0.01 * canvas.width,
                                          std::min(0.85 * amount, 1.0));
    const Silhouette soft = silhouette(alpha, area, area.y + 0.012 * canvas.height, area.height,
                                       0.03 * canvas.width, 0.3 * amount);

    const cv::Rect softArea = soft.extent(canvas);
    const cv::Rect contactArea = contact.extent(canvas);
    const cv::Rect shaded = softArea | contactArea;
    if (shaded.empty())
        return;
    cv::Mat shadow(shaded.size(), CV_32F, 0.0f);
    if (!softArea.empty())
        soft.sampled(softArea).copyTo(shadow(softArea - shaded.tl()));
    if (!contactArea.empty()) {
        // Contact over soft: c + s × (1 − c).
        cv::Mat under = shadow(contactArea - shaded.tl());
        const cv::Mat over = contact.sampled(contactArea);
        under = over + under.mul(1.0f - over);
    }

    // The subject over the shadow. The shadow is black, so premultiplied colour stays as it is
    // and only coverage grows where the subject is not opaque.
    cv::Mat target = layer(shaded);
    forEachRowBand(target.rows, target.step, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = target.ptr<std::uint8_t>(y);
            const float* cover = shadow.ptr<float>(y);
            for (int x = 0; x < target.cols; ++x) {
                const float subject = float(pixel[x * 4 + 3]);
                const float combined = subject + std::clamp(cover[x], 0.0f, 1.0f) * (255.0f - subject);
                pixel[x * 4 + 3] = std::uint8_t(combined + 0.5f);
            }
        }
    });
}

} // namespace corvia
