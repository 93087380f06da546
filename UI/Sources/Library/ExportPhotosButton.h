#pragma once

#include <QPushButton>

#include <functional>

class QAction;

namespace corvia {

// The "Export…" control every place offering export uses, as a button or as a menu item. What it
// does is the caller's: it has no shortcut, identifier or enabled rule of its own, the place
// that shows it adds them.
class ExportPhotosButton final : public QPushButton {
    Q_OBJECT
public:
    ExportPhotosButton(qsizetype count, std::function<void()> action, QWidget* parent = nullptr);

    // "Export…" below two photos (none included), else "Export 2 Photos…".
    static QString title(qsizetype count);
    static QString symbolName() { return QStringLiteral("square.and.arrow.down"); }

    // The same control as a menu item of `menu`, added at its end.
    static QAction* addTo(QWidget& menu, qsizetype count, std::function<void()> action);
};

} // namespace corvia
