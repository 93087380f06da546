#pragma once

#include "RawValueEnum.h"

#include <QString>

namespace corvia {

// The seven tools of the photo editor, in the order of the tool palette and the View menu. The
// tool chosen in a window decides which inspector the editor shows and whether the stage shows
// the brush canvas. Raw values, all cases and parsing come from the RawValues table below
// (Platform::toString, Platform::fromString, Platform::allCases).
enum class EditorTool { background, canvas, adjust, brand, retouch, edges, templates };

// The tool's name as the palette and the View menu show it ("Background" ... "Templates").
QString title(EditorTool tool);
// The digit that chooses the tool together with Ctrl: "1" for the first tool to "7" for the
// last, by position in the table.
QString shortcut(EditorTool tool);
// The two tools that paint on the photo with the brush: retouch (heal) and edges (erase and
// restore of the cut-out).
bool isBrush(EditorTool tool);

} // namespace corvia

template <> struct Platform::RawValues<corvia::EditorTool> {
    using T = corvia::EditorTool;
    static constexpr Platform::RawValueTable<T, 7> table { {
        { T::background, "background" },
        { T::canvas, "canvas" },
        { T::adjust, "adjust" },
        { T::brand, "brand" },
        { T::retouch, "retouch" },
        { T::edges, "edges" },
        { T::templates, "templates" },
    } };
};
