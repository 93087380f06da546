#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace corvia {

// The size of the symbols on toolbar buttons and menu items, in device-independent pixels.
constexpr int toolbarSymbolSize = 16;

// A symbol (SystemSymbol) as an icon in the widget's button text colour, with a dimmed form for
// the disabled state; an empty icon when the symbol cannot be drawn.
QIcon toolbarSymbolIcon(const QWidget& widget, const QString& name);

} // namespace corvia
