/*
 * Looks up each canvas preset's title, ratio text and pixel size in one constant table, so all
 * three public functions read the same entry for a preset.
 */
#include "CanvasPresets.h"

#include <iterator>

namespace corvia {

namespace {

struct PresetFacts {
    CanvasPreset preset;
    const char* title;
    const char* ratio;
    std::optional<PixelSize> canvas;
};

// The custom entry has to stay last, since factsOf falls back to the last entry for an unknown
// value.
constexpr PresetFacts presetFacts[] = {
    { CanvasPreset::square, "Square", "1:1", PixelSize { 2048, 2048 } },
    { CanvasPreset::portrait, "Portrait", "4:5", PixelSize { 2048, 2560 } },
    { CanvasPreset::story, "Story", "9:16", PixelSize { 1080, 1920 } },
    { CanvasPreset::landscape, "Landscape", "3:2", PixelSize { 2400, 1600 } },
    { CanvasPreset::custom, "Custom", "Any", std::nullopt },
};

const PresetFacts& factsOf(CanvasPreset preset)
{
    for (const PresetFacts& facts : presetFacts) {
        if (facts.preset == preset)
            return facts;
    }
    // Only a value outside the enumeration gets here; it reads as a size of the user's own.
    return presetFacts[std::size(presetFacts) - 1];
}

} // namespace

QString canvasPresetTitle(CanvasPreset preset)
{
    return QString::fromLatin1(factsOf(preset).title);
}

QString canvasPresetRatioText(CanvasPreset preset)
{
    return QString::fromLatin1(factsOf(preset).ratio);
}

std::optional<PixelSize> canvasPresetSize(CanvasPreset preset)
{
    return factsOf(preset).canvas;
}

} // namespace corvia
