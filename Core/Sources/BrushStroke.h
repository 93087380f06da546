#pragma once

#include "PhotoPoint.h"
#include "ValueCoding.h"

#include <QList>

namespace corvia {

// What a brush stroke does: `erase` clears the painted area of the cut-out, `restore` brings
// the photo's pixels back into it, `heal` retouches the photo itself.
enum class BrushMode { erase, restore, heal };

} // namespace corvia

template <> struct Platform::RawValues<corvia::BrushMode> {
    using BrushMode = corvia::BrushMode;
    static constexpr std::array<std::pair<BrushMode, std::string_view>, 3> table { {
        { BrushMode::erase, "erase" },
        { BrushMode::restore, "restore" },
        { BrushMode::heal, "heal" },
    } };
};

namespace corvia {

// One retouching stroke as the brush canvas sampled it.
struct BrushStroke {
    // The path in unit coordinates (origin top left, each coordinate clamped to 0...1), in the
    // order sampled.
    QList<PhotoPoint> points;
    // A fraction of the image's shorter side; the stroke is twice as wide.
    double radius = 0;
    BrushMode mode = BrushMode::erase;
};

} // namespace corvia
