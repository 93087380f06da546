#pragma once

#include "ValueCoding.h"

namespace corvia {

// What goes behind the cut-out subject. Every case but `image` is a swatch that needs no asset.
enum class PhotoBackground { original, transparent, white, lilac, peach, charcoal, image };

} // namespace corvia

template <> struct Platform::RawValues<corvia::PhotoBackground> {
    using PhotoBackground = corvia::PhotoBackground;
    static constexpr std::array<std::pair<PhotoBackground, std::string_view>, 7> table { {
        { PhotoBackground::original, "original" },
        { PhotoBackground::transparent, "transparent" },
        { PhotoBackground::white, "white" },
        { PhotoBackground::lilac, "lilac" },
        { PhotoBackground::peach, "peach" },
        { PhotoBackground::charcoal, "charcoal" },
        { PhotoBackground::image, "image" },
    } };
};

namespace corvia {

// The swatches that need no picture, in case order.
inline constexpr std::array<PhotoBackground, 6> photoBackgroundColors {
    PhotoBackground::original,
    PhotoBackground::transparent,
    PhotoBackground::white,
    PhotoBackground::lilac,
    PhotoBackground::peach,
    PhotoBackground::charcoal,
};

} // namespace corvia
