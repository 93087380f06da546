#include "TextFieldStyle.h"

#include <QLineEdit>

namespace InterfaceComponents {

void roundedRectangleTextField(QLineEdit* field)
{
    // Palette references keep the frame right in light and dark palettes. The focused border is
    // as wide as the resting border plus padding, so the text does not move when focus arrives.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 6px; padding: 4px 7px;"
                       " background: palette(base); selection-background-color: palette(highlight); }"
                       "QLineEdit:focus { border: 2px solid palette(highlight); padding: 3px 6px; }"
                       "QLineEdit:disabled { color: palette(mid); }"));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
}

} // namespace InterfaceComponents
