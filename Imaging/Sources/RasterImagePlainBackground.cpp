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

} // namespace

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
                const std::uint32_t pixel = row[x];
                const int red = int(pixel & 0xFF);
                const int green = int((pixel >> 8) & 0xFF);
                const int blue = int((pixel >> 16) & 0xFF);
                const bool matches = std::abs(red - referenceRed) <= tolerance
                    && std::abs(green - referenceGreen) <= tolerance && std::abs(blue - referenceBlue) <= tolerance;
                rowState[x] = matches ? matchesBit : 0;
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
