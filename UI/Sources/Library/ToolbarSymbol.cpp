/*
 * Makes a toolbar icon from a named system symbol by drawing two pixmaps at the widget's layout
 * direction and pixel ratio. The Normal mode uses the active button-text colour and the Disabled
 * mode uses the disabled one.
 */
#include "ToolbarSymbol.h"

#include "SystemSymbol.h"

#include <QWidget>

#include <utility>

namespace corvia {

QIcon toolbarSymbolIcon(const QWidget& widget, const QString& name)
{
    using InterfaceComponents::SystemSymbol;
    // A missing symbol gives an empty QIcon instead of a blank pixmap.
    if (!SystemSymbol::exists(name))
        return {};
    QIcon icon;
    for (const auto& [mode, group] :
        { std::pair { QIcon::Normal, QPalette::Active }, std::pair { QIcon::Disabled, QPalette::Disabled } })
        icon.addPixmap(
            SystemSymbol::pixmap(name, toolbarSymbolSize, widget.palette().color(group, QPalette::ButtonText),
                SystemSymbol::Weight::regular, widget.layoutDirection(), widget.devicePixelRatioF()),
            mode);
    return icon;
}

} // namespace corvia
