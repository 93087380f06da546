#include "SyntheticProductScene.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvia::synthetic {

std::string_view name(Backdrop backdrop)
{
    switch (backdrop) {
    case Backdrop::plain: return "plain";
    case Backdrop::gradient: return "gradient";
    case Backdrop::textured: return "textured";
    }
    return {};
}

std::string_view name(Product product)
{
    switch (product) {
    case Product::bottle: return "bottle";
    case Product::mug: return "mug";
    case Product::box: return "box";
    }
    return {};
}

cv::Mat backdrop(Backdrop kind, cv::Size size, unsigned seed)
{
    cv::Mat image(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        const float v = float(y) / std::max(1, size.height - 1);
        auto* row = image.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / std::max(1, size.width - 1);
            switch (kind) {
            case Backdrop::plain:
                row[x] = cv::Vec3f(236, 235, 231);
                break;
            case Backdrop::gradient:
                row[x] = cv::Vec3f(250 - 70 * v - 10 * u, 248 - 55 * v - 10 * u, 246 - 30 * v - 10 * u);
                break;
            case Backdrop::textured: {
                // Wood-like grain: slow waves along x bent by y, in warm tones.
                const float grain = std::sin(60.0f * u + 6.0f * std::sin(5.0f * v)) + 0.5f * std::sin(170.0f * u + 3.0f * v);
                row[x] = cv::Vec3f(200 + 9 * grain, 178 + 8 * grain, 146 + 6 * grain);
                break;
            }
            }
        }
    }
    cv::Mat noise(size, CV_32FC3);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, kind == Backdrop::textured ? 6.0 : 2.0);
    image += noise;
    return image;
}

cv::Mat productMask(Product product, cv::Size size)
{
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    const double s = std::min(size.width, size.height) / 100.0;
    const cv::Point centre(int(size.width * 0.55), int(size.height * 0.55));
    auto at = [&](double dx, double dy) { return cv::Point(centre.x + int(dx * s), centre.y + int(dy * s)); };
    switch (product) {
    case Product::bottle:
        cv::rectangle(mask, at(-12, -10), at(12, 28), 255, cv::FILLED);
        cv::ellipse(mask, at(0, -10), cv::Size(int(12 * s), int(8 * s)), 0, 180, 360, 255, cv::FILLED);
        cv::rectangle(mask, at(-4, -28), at(4, -14), 255, cv::FILLED);
        cv::rectangle(mask, at(-5, -33), at(5, -27), 255, cv::FILLED);
        break;
    case Product::mug:
        cv::rectangle(mask, at(-16, -14), at(14, 22), 255, cv::FILLED);
        // The handle is a ring: the backdrop shows through its hole.
        cv::ellipse(mask, at(14, 4), cv::Size(int(11 * s), int(12 * s)), 0, -90, 90, 255, int(4 * s));
        break;
    case Product::box: {
        std::vector<cv::Point> faces { at(-26, -8), at(-4, -18), at(26, -10), at(26, 16), at(4, 27), at(-26, 18) };
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>> { faces }, 255);
        break;
    }
    }
    return mask;
}

cv::Mat productColours(Product product, cv::Size size)
{
    const cv::Vec3f base = product == Product::bottle ? cv::Vec3f(170, 38, 42)
        : product == Product::mug                     ? cv::Vec3f(40, 70, 130)
                                                      : cv::Vec3f(196, 188, 170);
    const float highlightX = size.width * 0.5f;
    const float highlightWidth = std::min(size.width, size.height) * 0.025f;
    cv::Mat image(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        auto* row = image.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const float light = 1.15f - 0.35f * (float(x) / size.width) - 0.2f * (float(y) / size.height);
            const float d = (x - highlightX) / highlightWidth;
            const float highlight = product == Product::box ? 0.0f : 0.6f * std::exp(-d * d);
            row[x] = base * light * (1 - highlight) + cv::Vec3f(250, 250, 250) * highlight;
        }
    }
    return image;
}

Scene scene(Backdrop kind, Product product, cv::Size size, unsigned seed)
{
    const cv::Size large(size.width * 2, size.height * 2);
    cv::Mat coverage;
    cv::resize(productMask(product, large), coverage, size, 0, 0, cv::INTER_AREA);
    cv::Mat cover;
    coverage.convertTo(cover, CV_32F, 1.0 / 255.0);

    // A soft shadow on the backdrop below and behind the product, which is not part of it.
    cv::Mat shadow = cv::Mat::zeros(size, CV_32F);
    const int dx = size.width / 60, dy = size.height / 40;
    cover(cv::Rect(0, 0, size.width - dx, size.height - dy)).copyTo(shadow(cv::Rect(dx, dy, size.width - dx, size.height - dy)));
    cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), std::min(size.width, size.height) / 50.0);
    cv::cvtColor(1.0 - 0.25 * shadow, shadow, cv::COLOR_GRAY2RGB);
    cv::Mat alpha;
    cv::cvtColor(cover, alpha, cv::COLOR_GRAY2RGB);

    cv::Mat backdropImage = backdrop(kind, size, seed).mul(shadow);
    cv::Mat image = productColours(product, size).mul(alpha) + backdropImage.mul(cv::Scalar::all(1.0) - alpha);
    cv::Mat rgb;
    image.convertTo(rgb, CV_8UC3);
    Scene result;
    cv::cvtColor(rgb, result.rgba, cv::COLOR_RGB2RGBA);
    result.mask = coverage >= 128;
    return result;
}

double intersectionOverUnion(const cv::Mat& mask, const cv::Mat& truth)
{
    const cv::Mat a = mask >= 128;
    const cv::Mat b = truth >= 128;
    const double intersection = cv::countNonZero(a & b);
    const double unionArea = cv::countNonZero(a | b);
    return unionArea > 0 ? intersection / unionArea : 1.0;
}

QImage imageOf(const cv::Mat& rgba)
{
    return QImage(rgba.data, rgba.cols, rgba.rows, int(rgba.step), QImage::Format_RGBA8888);
}

cv::Mat alphaChannel(const QImage& image)
{
    const cv::Mat pixels(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         std::size_t(image.bytesPerLine()));
    cv::Mat alpha;
    cv::extractChannel(pixels, alpha, 3);
    return alpha;
}

} // namespace corvia::synthetic
