#pragma once

#include <opencv2/core/utility.hpp>

#include <cstddef>

namespace corvia {

// Runs `band(begin, end)` over the rows [0, rows) split into bands on OpenCV's worker threads,
// for loops whose rows do not depend on each other. Small jobs run on the calling thread,
// where handing them out would cost more than it saves. `band` must not throw. OpenCV hands
// out single rows unless told a number of `bands`: a loop that pays for starting each band
// gives one.
template <typename Band> void forEachRowBand(int rows, std::size_t bytesPerRow, Band&& band, double bands = -1)
{
    constexpr std::size_t inlineBytes = 256 * 1024;
    if (rows <= 1 || std::size_t(rows) * bytesPerRow <= inlineBytes) {
        band(0, rows);
        return;
    }
    cv::parallel_for_(
        cv::Range(0, rows), [&](const cv::Range& range) { band(range.start, range.end); }, bands);
}

} // namespace corvia
