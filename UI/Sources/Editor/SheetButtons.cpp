#include "SheetButtons.h"

#include <QCoreApplication>

namespace corvia {

CloseButton::CloseButton(std::function<void()> action, QWidget* parent)
    // The context and text Qt gives its own standard Close button, so Qt's translations apply.
    : QPushButton(QCoreApplication::translate("QPlatformTheme", "Close"), parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

ConfirmButton::ConfirmButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent)
{
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace corvia
