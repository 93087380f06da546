#include "CanvasPresets.h"

namespace corvia {

QString canvasPresetTitle(CanvasPreset preset)
{
    switch (preset) {
    case CanvasPreset::square:
        return QStringLiteral("Square");
    case CanvasPreset::portrait:
        return QStringLiteral("Portrait");
    case CanvasPreset::story:
        return QStringLiteral("Story");
    case CanvasPreset::landscape:
        return QStringLiteral("Landscape");
    case CanvasPreset::custom:
        break;
    }
    return QStringLiteral("Custom");
}

QString canvasPresetRatioText(CanvasPreset preset)
{
    switch (preset) {
    case CanvasPreset::square:
        return QStringLiteral("1:1");
    case CanvasPreset::portrait:
        return QStringLiteral("4:5");
    case CanvasPreset::story:
        return QStringLiteral("9:16");
    case CanvasPreset::landscape:
        return QStringLiteral("3:2");
    case CanvasPreset::custom:
        break;
    }
    return QStringLiteral("Any");
}

std::optional<PixelSize> canvasPresetSize(CanvasPreset preset)
{
    switch (preset) {
    case CanvasPreset::square:
        return PixelSize { 2048, 2048 };
    case CanvasPreset::portrait:
        return PixelSize { 2048, 2560 };
    case CanvasPreset::story:
        return PixelSize { 1080, 1920 };
    case CanvasPreset::landscape:
        return PixelSize { 2400, 1600 };
    case CanvasPreset::custom:
        break;
    }
    return std::nullopt;
}

} // namespace corvia
