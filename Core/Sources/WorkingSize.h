#pragma once

namespace corvia {

// The longer side, in pixels, of every picture the program works with. Imported photos are
// stored at most this large, subjects, backgrounds and logos are decoded to at most this size,
// and no canvas may be larger, so a full-size render never needs more than this.
inline constexpr int maximumWorkingDimension = 4096;

} // namespace corvia
