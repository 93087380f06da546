/*
 * Gives each editor tool its shown name, its Ctrl digit and whether it paints with the brush.
 * Names are translated in the "EditorTool" context, and digits come from the tool's position in
 * the raw-value table, not from the enum's order.
 */
#include "EditorTool.h"

#include <QCoreApplication>

namespace corvia {

QString title(EditorTool tool)
{
    switch (tool) {
    case EditorTool::background:
        return QCoreApplication::translate("EditorTool", "Background");
    case EditorTool::canvas:
        return QCoreApplication::translate("EditorTool", "Canvas");
    case EditorTool::adjust:
        return QCoreApplication::translate("EditorTool", "Adjust");
    case EditorTool::brand:
        return QCoreApplication::translate("EditorTool", "Brand");
    case EditorTool::retouch:
        return QCoreApplication::translate("EditorTool", "Retouch");
    case EditorTool::edges:
        return QCoreApplication::translate("EditorTool", "Edges");
    case EditorTool::templates:
        return QCoreApplication::translate("EditorTool", "Templates");
    }
    // Reached only for a value outside the seven listed cases; the switch has no default.
    Q_UNREACHABLE();
    return {};
}

QString shortcut(EditorTool tool)
{
    const auto& table = Platform::RawValues<EditorTool>::table;
    // A linear search of the seven entries: position 0 gives "1", so moving a tool in the table
    // also moves its shortcut.
    for (std::size_t position = 0; position < table.size(); ++position)
        if (table[position].first == tool)
            return QString::number(position + 1);
    Q_UNREACHABLE();
    return {};
}

bool isBrush(EditorTool tool)
{
    return tool == EditorTool::retouch || tool == EditorTool::edges;
}

} // namespace corvia
