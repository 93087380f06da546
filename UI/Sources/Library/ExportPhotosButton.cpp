/*
 * Builds the export control as a push button or as a menu action, both showing the same symbol and
 * a title that depends on the photo count, and both forwarding their activation to the caller's
 * action when one was given.
 */
#include "ExportPhotosButton.h"

#include "ToolbarSymbol.h"

#include <QAction>

namespace corvia {

ExportPhotosButton::ExportPhotosButton(qsizetype count, std::function<void()> action, QWidget* parent)
    : QPushButton(title(count), parent)
{
    setIcon(toolbarSymbolIcon(*this, symbolName()));
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QString ExportPhotosButton::title(qsizetype count)
{
    if (count < 2)
        return QStringLiteral("Export…");
    // Plain text replacement of the placeholder: a count of 5 gives "Export 5 Photos…".
    return QStringLiteral("Export %lld Photos…").replace(QStringLiteral("%lld"), QString::number(count));
}

QAction* ExportPhotosButton::addTo(QWidget& menu, qsizetype count, std::function<void()> action)
{
    // The menu owns the action and is the receiver of its connection, so both end with the menu.
    auto* item = new QAction(toolbarSymbolIcon(menu, symbolName()), title(count), &menu);
    QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] {
        if (action)
            action();
    });
    menu.addAction(item);
    return item;
}

} // namespace corvia
