#include "RasterImage.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "PixelLoops.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace corvia {

namespace {

// How far each of R, G and B may stray from the reference colour and still count as background.
constexpr int tolerance = 36;
// The fill polls for cancellation every this many queue entries.
constexpr std::size_t cancellationInterval = 16'384;

// Per-pixel state of the fill, one byte each.
constexpr std::uint8_t matchesBit = 1;
constexpr std::uint8_t visitedBit = 2;
constexpr std::uint8_t filled = matchesBit | visitedBit;

// The reference colour is taken per channel from the four corners: the third smallest of the
// four values, so one darker corner (a vignette, a shadow) does not pull the reference down.
std::array<int, 3> referenceColor(const std::uint8_t* pixels, int width, int height)
{
    const qsizetype corners[] = {
        0,
        qsizetype(width) - 1,
        qsizetype(height - 1) * width,
        qsizetype(height - 1) * width + width - 1,
    };
    std::array<int, 3> reference {};
    for (int channel = 0; channel < 3; ++channel) {
        std::array<int, 4> values {};
        for (int k = 0; k < 4; ++k)
            values[std::size_t(k)] = pixels[corners[k] * 4 + channel];
        std::sort(values.begin(), values.end());
        reference[std::size_t(channel)] = values[2];
    }
    return reference;
}

// The removal's match rule for one stored pixel.
bool matchesReference(std::uint32_t pixel, int referenceRed, int referenceGreen, int referenceBlue)
{
    const int red = int(pixel & 0xFF);
    const int green = int((pixel >> 8) & 0xFF);
    const int blue = int((pixel >> 16) & 0xFF);
    return std::abs(red - referenceRed) <= tolerance && std::abs(green - referenceGreen) <= tolerance
        && std::abs(blue - referenceBlue) <= tolerance;
}

// The border is judged in runs of this many pixels, whose mean colours average sensor noise
// away; what is left between neighbouring runs is the backdrop's own texture.
constexpr std::size_t plainRun = 9;
// A plain backdrop's neighbouring runs differ by at most this in R, G or B (a sweep stays at 1
// to 3, even with the noise of a phone photo in dim light), where grass or leaves differ by 10
// or more.
constexpr int plainRunStep = 6;
// The share of the ring that must match the reference; a product that runs off the frame may
// take the rest.
constexpr double plainShare = 0.9;

} // namespace

bool RasterImage::hasPlainBorder() const
{
    const int width = this->width();
    const int height = this->height();
    if (width == 0 || height == 0)
        return false;
    const auto* words = reinterpret_cast<const std::uint32_t*>(pixels().data());
    const std::array<int, 3> reference = referenceColor(pixels().data(), width, height);

    // The ring in order around the picture, each pixel once.
    std::vector<std::uint32_t> ring;
    ring.reserve(2 * std::size_t(width + height));
    for (int x = 0; x < width; ++x)
        ring.push_back(words[x]);
    for (int y = 1; y < height; ++y)
        ring.push_back(words[qsizetype(y) * width + width - 1]);
    if (height > 1) {
        for (int x = width - 2; x >= 0; --x)
            ring.push_back(words[qsizetype(height - 1) * width + x]);
    }
    if (width > 1) {
        for (int y = height - 2; y >= 1; --y)
            ring.push_back(words[qsizetype(y) * width]);
    }

    const auto matching = std::count_if(ring.begin(), ring.end(),
        [&](std::uint32_t pixel) { return matchesReference(pixel, reference[0], reference[1], reference[2]); });
    if (double(matching) < plainShare * double(ring.size()))
        return false;

    // Channel sums of consecutive runs; the steps between neighbouring runs, the last to the
    // first included, and their median against the limit.
    std::vector<std::array<int, 3>> runs;
    for (std::size_t start = 0; start + plainRun <= ring.size(); start += plainRun) {
        std::array<int, 3> sum {};
        for (std::size_t i = start; i < start + plainRun; ++i)
            for (int channel = 0; channel < 3; ++channel)
                sum[std::size_t(channel)] += int((ring[i] >> (8 * channel)) & 0xFF);
        runs.push_back(sum);
    }
    if (runs.size() < 2)
        return true; // too small a picture to have a texture
    std::vector<int> steps;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& next = runs[(i + 1) % runs.size()];
        int step = 0;
        for (std::size_t channel = 0; channel < 3; ++channel)
            step = std::max(step, std::abs(runs[i][channel] - next[channel]));
        steps.push_back(step);
    }
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle <= plainRunStep * int(plainRun);
}

void RasterImage::removePlainBackground(const std::stop_token& token)
{
    Platform::checkCancellation(token);
    if (hasAlphaBelow(250))
        return; // already has transparency: nothing to do, and not an error

    const int width = this->width();
    const int height = this->height();
    const qsizetype count = pixelCount();
    const auto* words = reinterpret_cast<const std::uint32_t*>(std::as_const(*this).pixels().data());
    // Named variables rather than a structured binding: the lambda below captures them, which
    // clang before version 16 (the fuzz build) does not allow for bindings.
    const std::array<int, 3> reference = referenceColor(std::as_const(*this).pixels().data(), width, height);
    const int referenceRed = reference[0];
    const int referenceGreen = reference[1];
    const int referenceBlue = reference[2];

    // The match test for every pixel up front, in parallel: the fill itself then only looks at
    // one byte per pixel. Bytes are compared as stored (premultiplied; all alphas are 250 or
    // more here), and alpha is not compared. The state has a one-pixel frame of visited,
    // non-matching sentinels, so the fill needs no bounds checks and no division to find a
    // pixel's column.
    const qsizetype stride = qsizetype(width) + 2;
    const auto at = [stride](qsizetype x, qsizetype y) { return (y + 1) * stride + x + 1; };
    std::vector<std::uint8_t> state(std::size_t(stride * (height + 2)), visitedBit);
    forEachRowBand(height, std::size_t(width) * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* row = words + qsizetype(y) * width;
            std::uint8_t* rowState = state.data() + at(0, y);
            for (int x = 0; x < width; ++x) {
                rowState[x] = matchesReference(row[x], referenceRed, referenceGreen, referenceBlue) ? matchesBit : 0;
            }
        }
    });

    const qsizetype corners[] = { at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1) };
    for (qsizetype corner : corners)
        if (!(state[std::size_t(corner)] & matchesBit))
            throw PhotoError::processing(QStringLiteral(
                "This background has several colors. Use automatic selection or erase it with the Edges tool."));

    // Breadth-first fill from the border over 4-connected matching pixels. Indices into the
    // framed state fit 32 bits for every picture the decoder admits.
    std::vector<std::uint32_t> queue;
    queue.reserve(std::size_t(count));
    const auto visit = [&](qsizetype index) {
        std::uint8_t& pixelState = state[std::size_t(index)];
        if (pixelState & visitedBit)
            return;
        pixelState |= visitedBit;
        if (pixelState & matchesBit)
            queue.push_back(std::uint32_t(index));
    };
    for (int x = 0; x < width; ++x) {
        visit(at(x, 0));
        visit(at(x, height - 1));
    }
    for (int y = 0; y < height; ++y) {
        visit(at(0, y));
        visit(at(width - 1, y));
    }
    for (std::size_t position = 0; position < queue.size(); ++position) {
        if (position % cancellationInterval == 0)
            Platform::checkCancellation(token);
        const qsizetype index = queue[position];
        visit(index - 1);
        visit(index + 1);
        visit(index - stride);
        visit(index + stride);
    }

    // Between 1% and 97% of the picture must go, or there is no subject to keep. Integer
    // arithmetic keeps the bounds exact.
    const qsizetype removed = qsizetype(queue.size());
    if (removed * 100 < count || removed * 100 > count * 97)
        throw PhotoError::noSubject();

    // The filled pixels are exactly the visited matching ones; clear them in one parallel pass.
    auto* target = reinterpret_cast<std::uint32_t*>(pixels().data());
    forEachRowBand(height, std::size_t(width) * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint32_t* row = target + qsizetype(y) * width;
            const std::uint8_t* rowState = state.data() + at(0, y);
            for (int x = 0; x < width; ++x)
                row[x] = rowState[x] == filled ? 0u : row[x];
        }
    });
}

} // namespace corvia
