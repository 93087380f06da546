#include "RasterImage.h"

#include "BrushStroke.h"
#include "Cancellation.h"
#include "PhotoError.h"
#include "PixelLoops.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace corvia {

namespace {

constexpr double minimumRadius = 0.002;
constexpr double maximumRadius = 0.2;

// Mask states while healing: unmarked pixels are settled and may be sampled; marked ones wait
// to be filled; `queued` marks a waiting pixel already taken into the next ring.
constexpr std::uint8_t unmarked = 0;
constexpr std::uint8_t marked = 1;
constexpr std::uint8_t queued = 2;

bool isUnit(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

void checkStroke(const BrushStroke& stroke, const RasterImage& image, const RasterImage& original)
{
    const bool valid = image.width() == original.width() && image.height() == original.height()
        && std::isfinite(stroke.radius) && stroke.radius >= minimumRadius && stroke.radius <= maximumRadius
        && !stroke.points.isEmpty()
        && std::all_of(stroke.points.begin(), stroke.points.end(),
            [](const PhotoPoint& point) { return isUnit(point.x) && isUnit(point.y); });
    if (!valid)
        throw PhotoError::invalidRecipe();
}

// Marks every pixel within `radius` of (cx, cy), measured from the pixel's integer
// coordinates, inside the stamp's bounding square clipped to the picture.
void stamp(std::vector<std::uint8_t>& mask, int width, int height, double cx, double cy, double radius)
{
    const int left = int(std::max(0.0, cx - radius));
    const int right = int(std::min(double(width - 1), cx + radius));
    const int top = int(std::max(0.0, cy - radius));
    const int bottom = int(std::min(double(height - 1), cy + radius));
    const double radiusSquared = radius * radius;
    for (int row = top; row <= bottom; ++row) {
        const double dySquared = (row - cy) * (row - cy);
        std::uint8_t* line = mask.data() + qsizetype(row) * width;
        for (int column = left; column <= right; ++column) {
            const double dx = column - cx;
            line[column] |= std::uint8_t(dx * dx + dySquared <= radiusSquared);
        }
    }
}

// The stroke as a hard-edged mask: circular stamps at most half a radius apart along each
// segment, so the painted band has no gaps.
std::vector<std::uint8_t> rasterize(const BrushStroke& stroke, int width, int height, const std::stop_token& token)
{
    std::vector<std::uint8_t> mask(std::size_t(qsizetype(width) * height), 0);
    const double radius = std::max(stroke.radius * std::min(width, height), 1.0);
    const double spacing = std::max(radius / 2, 1.0);
    PhotoPoint previous = stroke.points.first();
    for (const PhotoPoint& point : stroke.points) {
        Platform::checkCancellation(token);
        const double px = previous.x * width;
        const double py = previous.y * height;
        const double qx = point.x * width;
        const double qy = point.y * height;
        const double length = std::hypot(qx - px, qy - py);
        const int steps = std::max(1, int(std::ceil(length / spacing)));
        for (int j = 0; j <= steps; ++j)
            stamp(mask, width, height, px + (qx - px) * j / steps, py + (qy - py) * j / steps, radius);
        previous = point;
    }
    return mask;
}

// Replaces the masked pixels of `target` by `replacement(index)`, row bands in parallel.
template <typename Replacement>
void replaceMasked(
    std::uint32_t* target, const std::vector<std::uint8_t>& mask, int width, int height, Replacement&& replacement)
{
    forEachRowBand(height, std::size_t(width) * 4, [&](int begin, int end) {
        for (qsizetype i = qsizetype(begin) * width; i < qsizetype(end) * width; ++i)
            target[i] = mask[std::size_t(i)] ? replacement(i) : target[i];
    });
}

} // namespace

void RasterImage::apply(const BrushStroke& stroke, const RasterImage& original, const std::stop_token& token)
{
    checkStroke(stroke, *this, original);
    std::vector<std::uint8_t> mask = rasterize(stroke, width(), height(), token);

    switch (stroke.mode) {
    case BrushMode::erase:
        replaceMasked(
            reinterpret_cast<std::uint32_t*>(pixels().data()), mask, width(), height(), [](qsizetype) { return 0u; });
        break;
    case BrushMode::restore: {
        const auto* source = reinterpret_cast<const std::uint32_t*>(original.pixels().data());
        replaceMasked(reinterpret_cast<std::uint32_t*>(pixels().data()), mask, width(), height(),
            [source](qsizetype i) { return source[i]; });
        break;
    }
    case BrushMode::heal:
        heal(mask, token);
        break;
    }
}

void RasterImage::heal(const std::vector<std::uint8_t>& mask, const std::stop_token& token)
{
    if (mask.size() != std::size_t(pixelCount()))
        throw std::invalid_argument("heal: the mask must have one entry per pixel");
    // Healing runs in passes with a cancellation check between them; it works on a copy so
    // that a cancelled or refused heal leaves this bitmap as it was.
    RasterImage working = *this;
    std::vector<std::uint8_t> remaining(mask.size());
    std::transform(mask.begin(), mask.end(), remaining.begin(), [](std::uint8_t m) { return m ? marked : unmarked; });
    working.fill(remaining, token);
    *this = std::move(working);
}

// Fills the marked pixels ring by ring from the outside in: each pass gives every pixel on the
// marked area's edge the average of its settled 4-neighbours (per byte, rounded down), using
// only values from before the pass, then settles them. The fill reaches every marked pixel as
// long as the area is less than a third of the picture, which is checked first.
void RasterImage::fill(std::vector<std::uint8_t>& mask, const std::stop_token& token)
{
    const int width = this->width();
    const int height = this->height();
    const qsizetype count = pixelCount();
    const qsizetype markedCount = std::count(mask.begin(), mask.end(), marked);
    if (markedCount == 0)
        return;
    if (markedCount >= count / 3)
        throw PhotoError::processing(
            QStringLiteral("Retouch a smaller area so the tool can sample the surrounding background."));

    auto* pixel = reinterpret_cast<std::uint32_t*>(pixels().data());
    const auto forEachNeighbour = [&](std::uint32_t index, auto&& visit) {
        const int x = int(index % std::uint32_t(width));
        const int y = int(index / std::uint32_t(width));
        if (x > 0)
            visit(index - 1);
        if (x < width - 1)
            visit(index + 1);
        if (y > 0)
            visit(index - std::uint32_t(width));
        if (y < height - 1)
            visit(index + std::uint32_t(width));
    };

    std::vector<std::uint32_t> frontier;
    for (qsizetype i = 0; i < count; ++i) {
        if (!mask[std::size_t(i)])
            continue;
        bool touchesSettled = false;
        forEachNeighbour(std::uint32_t(i), [&](std::uint32_t n) { touchesSettled |= mask[n] == unmarked; });
        if (touchesSettled)
            frontier.push_back(std::uint32_t(i));
    }

    // New value per frontier pixel; a pixel with no settled neighbour (cannot happen for a
    // frontier built as here, but costs nothing to respect) keeps waiting.
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> written;
    std::vector<std::uint32_t> next;
    while (!frontier.empty()) {
        Platform::checkCancellation(token);
        values.resize(frontier.size());
        written.assign(frontier.size(), 0);
        const auto average = [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                std::uint32_t sum[4] = {};
                std::uint32_t samples = 0;
                forEachNeighbour(frontier[k], [&](std::uint32_t n) {
                    if (mask[n] != unmarked)
                        return;
                    const std::uint32_t value = pixel[n];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (value >> (8 * c)) & 0xFF;
                    ++samples;
                });
                if (samples == 0)
                    continue;
                std::uint32_t result = 0;
                for (int c = 0; c < 4; ++c)
                    result |= (sum[c] / samples) << (8 * c);
                values[k] = result;
                written[k] = 1;
            }
        };
        // Every pixel of a pass reads only the state before the pass, so the pass splits freely.
        if (frontier.size() < 16'384) {
            average(0, frontier.size());
        } else {
            cv::parallel_for_(cv::Range(0, int(frontier.size())),
                [&](const cv::Range& range) { average(std::size_t(range.start), std::size_t(range.end)); });
        }

        for (std::size_t k = 0; k < frontier.size(); ++k) {
            if (written[k]) {
                pixel[frontier[k]] = values[k];
                mask[frontier[k]] = unmarked;
            } else {
                mask[frontier[k]] = marked;
            }
        }
        next.clear();
        for (std::size_t k = 0; k < frontier.size(); ++k) {
            if (!written[k])
                continue;
            forEachNeighbour(frontier[k], [&](std::uint32_t n) {
                if (mask[n] == marked) {
                    mask[n] = queued;
                    next.push_back(n);
                }
            });
        }
        frontier.swap(next);
    }
}

} // namespace corvia
