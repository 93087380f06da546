#pragma once

#include "CanvasPreset.h"
#include "PixelSize.h"

#include <QString>

#include <optional>

namespace corvia {

// The preset's name as the shape row shows it ("Story").
QString canvasPresetTitle(CanvasPreset preset);
// The preset's aspect ratio as text ("9:16"); "Any" for a custom size.
QString canvasPresetRatioText(CanvasPreset preset);
// The canvas in pixels that choosing the preset sets; none for a custom size, which the user types.
std::optional<PixelSize> canvasPresetSize(CanvasPreset preset);

} // namespace corvia
