#pragma once

#include "ValueCoding.h"

namespace corvia {

// The label of the canvas shape the user picked; the pixel size is stored beside it.
enum class CanvasPreset { square, portrait, story, landscape, custom };

} // namespace corvia

template <> struct Platform::RawValues<corvia::CanvasPreset> {
    using CanvasPreset = corvia::CanvasPreset;
    static constexpr std::array<std::pair<CanvasPreset, std::string_view>, 5> table { {
        { CanvasPreset::square, "square" },
        { CanvasPreset::portrait, "portrait" },
        { CanvasPreset::story, "story" },
        { CanvasPreset::landscape, "landscape" },
        { CanvasPreset::custom, "custom" },
    } };
};
