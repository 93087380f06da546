#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QWidget;

namespace corvia {

// The account service's tab of the settings window, handed in by the application: its label,
// its symbol and its content, built once when the settings window is made.
struct SettingsAccountTab {
    QString title;
    QIcon icon;
    std::function<QWidget*(QWidget* parent)> make;
};

} // namespace corvia
