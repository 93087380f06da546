#include "SubjectAdjustments.h"

#include "PixelLoops.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvia {

namespace {

using Matrix = std::array<double, 9>;
using Vector = std::array<double, 3>;

Matrix multiplied(const Matrix& a, const Matrix& b)
{
    Matrix result {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                result[row * 3 + column] += a[row * 3 + k] * b[k * 3 + column];
    return result;
}

Vector transformed(const Matrix& m, const Vector& v)
{
    return { m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
        m[6] * v[0] + m[7] * v[1] + m[8] * v[2] };
}

constexpr Matrix identity { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

// Linear sRGB to CIE XYZ and back (D65), and the Bradford cone response used for adapting
// one white point to another.
constexpr Matrix rgbToXyz { 0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339, 0.1191920,
    0.9503041 };
constexpr Matrix xyzToRgb { 3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259,
    1.0572252 };
constexpr Matrix bradford { 0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296 };
constexpr Matrix bradfordInverse { 0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.0492912, -0.0085287,
    0.0400428, 0.9684867 };

// Luminance weights of linear sRGB.
constexpr Vector luminance { 0.2126, 0.7152, 0.0722 };

// The white of daylight at `kelvin` (CIE daylight locus, 4000 K to 25000 K), as XYZ with Y = 1.
Vector daylightWhite(double kelvin)
{
    const double t = std::clamp(kelvin, 4000.0, 25000.0);
    const double x = t <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                               : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    return { x / y, 1.0, (1 - x - y) / y };
}

// Adapts colours seen under `source` white so that they look as under `target` white.
Matrix whitePointShift(double sourceKelvin, double targetKelvin)
{
    const Vector source = transformed(bradford, daylightWhite(sourceKelvin));
    const Vector target = transformed(bradford, daylightWhite(targetKelvin));
    const Matrix gains { target[0] / source[0], 0, 0, 0, target[1] / source[1], 0, 0, 0, target[2] / source[2] };
    const Matrix inXyz = multiplied(bradfordInverse, multiplied(gains, bradford));
    return multiplied(xyzToRgb, multiplied(inXyz, rgbToXyz));
}

// Decoding takes an unpremultiplied component in 1/4095 steps, which keeps dark and faint
// pixels precise; encoding takes linear light in 1/4095 steps as well.
constexpr int tableSteps = 4095;

// The sRGB transfer curve, from encoded value to linear light and back, both 0 to 1.
double linearFromEncoded(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double encodedFromLinear(double value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}

struct TransferTables {
    std::array<float, tableSteps + 1> toLinear;
    std::array<float, 256> opaqueToLinear;
    std::array<std::uint8_t, tableSteps + 1> toEncoded;

    TransferTables()
    {
        for (int i = 0; i < 256; ++i)
            opaqueToLinear[i] = float(linearFromEncoded(i / 255.0));
        for (int i = 0; i <= tableSteps; ++i) {
            const double value = double(i) / tableSteps;
            toLinear[i] = float(linearFromEncoded(value));
            toEncoded[i] = std::uint8_t(std::lround(encodedFromLinear(value) * 255));
        }
    }
};

const TransferTables& transferTables()
{
    static const TransferTables tables;
    return tables;
}

bool isIdentityMatrix(const std::array<float, 9>& matrix)
{
    return std::equal(matrix.begin(), matrix.end(), identity.begin(),
        [](float a, double b) { return std::abs(double(a) - b) < 1e-6; });
}

inline std::uint8_t premultiplied(int component, int alpha)
{
    const int product = component * alpha + 128;
    return std::uint8_t((product + (product >> 8)) >> 8);
}

} // namespace

SubjectAdjustments SubjectAdjustments::of(const EditRecipe& recipe)
{
    SubjectAdjustments adjustments;
    adjustments.exposure = recipe.exposure;
    adjustments.saturation = recipe.saturation;
    if (recipe.warmth != 0)
        adjustments.targetNeutral = neutralTemperature + kelvinPerWarmth * recipe.warmth;
    if (recipe.sharpness > 0)
        adjustments.sharpness = recipe.sharpness;
    if (recipe.noiseReduction > 0)
        adjustments.noiseLevel = recipe.noiseReduction;
    return adjustments;
}

std::array<float, 9> SubjectAdjustments::colorMatrix() const
{
    const double gain = std::exp2(exposure);
    Matrix mixed {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            mixed[row * 3 + column] = (1 - saturation) * luminance[column] + (row == column ? saturation : 0);
    Matrix matrix = multiplied(mixed, Matrix { gain, 0, 0, 0, gain, 0, 0, 0, gain });
    if (targetNeutral)
        matrix = multiplied(whitePointShift(*targetNeutral, neutralTemperature), matrix);

    std::array<float, 9> result;
    std::transform(matrix.begin(), matrix.end(), result.begin(), [](double value) { return float(value); });
    return result;
}

bool SubjectAdjustments::isIdentity() const
{
    return isIdentityMatrix(colorMatrix()) && !sharpness && !noiseLevel;
}

void SubjectAdjustments::apply(cv::Mat& rgba) const
{
    CV_Assert(rgba.type() == CV_8UC4);
    if (rgba.empty())
        return;
    applyColorMatrix(rgba);
    if (sharpness)
        sharpen(rgba);
    if (noiseLevel)
        reduceNoise(rgba);
}

void SubjectAdjustments::applyColorMatrix(cv::Mat& rgba) const
{
    const auto m = colorMatrix();
    if (isIdentityMatrix(m))
        return;

    const TransferTables& tables = transferTables();
    const int width = rgba.cols;
    forEachRowBand(rgba.rows, rgba.step, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = rgba.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                const int alpha = pixel[3];
                if (alpha == 0)
                    continue;
                // Premultiplied colour is divided out, taken to linear light, mixed, clamped,
                // encoded and multiplied by alpha again. Most pixels of a subject are opaque,
                // and for them the division and multiplication fall away.
                float r, g, b;
                if (alpha == 255) {
                    r = tables.opaqueToLinear[pixel[0]];
                    g = tables.opaqueToLinear[pixel[1]];
                    b = tables.opaqueToLinear[pixel[2]];
                } else {
                    const float toStep = float(tableSteps) / float(alpha);
                    r = tables.toLinear[std::min(tableSteps, int(float(pixel[0]) * toStep + 0.5f))];
                    g = tables.toLinear[std::min(tableSteps, int(float(pixel[1]) * toStep + 0.5f))];
                    b = tables.toLinear[std::min(tableSteps, int(float(pixel[2]) * toStep + 0.5f))];
                }
                const float mixed[3] = { m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b,
                    m[6] * r + m[7] * g + m[8] * b };
                std::uint8_t encoded[3];
                for (int c = 0; c < 3; ++c)
                    encoded[c] = tables.toEncoded[int(std::clamp(mixed[c], 0.0f, 1.0f) * float(tableSteps) + 0.5f)];
                if (alpha == 255) {
                    std::copy_n(encoded, 3, pixel);
                } else {
                    for (int c = 0; c < 3; ++c)
                        pixel[c] = premultiplied(encoded[c], alpha);
                }
            }
        }
    });
}

void SubjectAdjustments::sharpen(cv::Mat& rgba) const
{
    // Unsharp masking of luminance: the difference between a pixel's luminance and its
    // neighbourhood's is amplified and added to all three components alike, so edges gain
    // contrast without colour fringes.
    //
    // The detail is measured on unpremultiplied colour, with each neighbour weighted by its
    // alpha: a transparent neighbour has no colour, and counting it as black would make every
    // soft edge of a subject look like a step down to black and light it up with a rim. With
    // L the premultiplied luminance and a the alpha, the weighted neighbourhood average of
    // L ÷ a is ΣwL ÷ Σwa, which premultiplied by the pixel's own alpha is a·ΣwL ÷ Σwa; the
    // detail stays premultiplied, so a translucent pixel gets its share of it. Where the whole
    // neighbourhood is opaque this is the plain 3 × 3 Gaussian of L.
    //
    // The neighbourhood of the outermost pixels is what surrounds them on the layer, when
    // `rgba` is part of one: transparent pixels inside the canvas. Past the canvas's own edge
    // the subject may go on, so there the edge pixels are repeated; reading black there would
    // draw a bright seam along the canvas wherever a subject is cut off by it.
    cv::Size layerSize;
    cv::Point offset;
    rgba.locateROI(layerSize, offset);
    const int top = std::min(1, offset.y);
    const int left = std::min(1, offset.x);
    const int bottom = std::min(1, layerSize.height - offset.y - rgba.rows);
    const int right = std::min(1, layerSize.width - offset.x - rgba.cols);
    cv::Mat surrounded = rgba;
    surrounded.adjustROI(top, bottom, left, right);
    cv::Mat surroundedLuma;
    cv::Mat surroundedAlpha;
    cv::cvtColor(surrounded, surroundedLuma, cv::COLOR_RGBA2GRAY);
    cv::extractChannel(surrounded, surroundedAlpha, 3);
    // Integer weights 1 2 1 in each direction (16 in all), summed exactly in 16 bits.
    const cv::Mat weights = (cv::Mat_<float>(3, 1) << 1, 2, 1);
    cv::Mat lumaSums;
    cv::Mat alphaSums;
    cv::sepFilter2D(surroundedLuma, lumaSums, CV_16S, weights, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::sepFilter2D(surroundedAlpha, alphaSums, CV_16S, weights, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    const cv::Rect inner(left, top, rgba.cols, rgba.rows);
    const cv::Mat luma = surroundedLuma(inner);
    const cv::Mat lumaSum = lumaSums(inner);
    const cv::Mat alphaSum = alphaSums(inner);
    const int gain = int(std::lround(*sharpness * 256));
    const int width = rgba.cols;
    forEachRowBand(rgba.rows, rgba.step, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = rgba.ptr<std::uint8_t>(y);
            const std::uint8_t* sharp = luma.ptr<std::uint8_t>(y);
            const std::int16_t* sums = lumaSum.ptr<std::int16_t>(y);
            const std::int16_t* coverage = alphaSum.ptr<std::int16_t>(y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                const int alpha = pixel[3];
                if (alpha == 0)
                    continue;
                // Rounded half up, as the 8-bit Gaussian does; the pixel's own alpha is in
                // the coverage, so it is never 0 here.
                const int weight = coverage[x];
                const int soft = (2 * alpha * int(sums[x]) + weight) / (2 * weight);
                const int detail = (gain * (int(sharp[x]) - soft) + 128) >> 8;
                for (int c = 0; c < 3; ++c)
                    pixel[c] = std::uint8_t(std::clamp(int(pixel[c]) + detail, 0, alpha));
            }
        }
    });
}

void SubjectAdjustments::reduceNoise(cv::Mat& rgba) const
{
    // A small bilateral filter: neighbours within two pixels are averaged only as far as their
    // colour is close to the pixel's, so differences the size of the noise level are smoothed
    // and edges stay. The colour tolerance is measured as the sum over the three components.
    cv::Mat rgb;
    cv::Mat smoothed;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    const double tolerance = std::max(1.0, 3 * 255 * *noiseLevel);
    cv::bilateralFilter(rgb, smoothed, 5, tolerance, 1.0, cv::BORDER_REPLICATE);
    const int width = rgba.cols;
    forEachRowBand(rgba.rows, rgba.step, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* pixel = rgba.ptr<std::uint8_t>(y);
            const std::uint8_t* source = smoothed.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x, pixel += 4, source += 3) {
                const std::uint8_t alpha = pixel[3];
                for (int c = 0; c < 3; ++c)
                    pixel[c] = std::min(source[c], alpha);
            }
        }
    });
}

} // namespace corvia
