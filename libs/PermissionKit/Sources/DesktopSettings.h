#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace PermissionKit {

// Opens the Linux desktop's settings panel that matches a settings link of `SettingsLinks`.
// GNOME and KDE Plasma have panels for some of the destinations (camera, microphone,
// accessibility, notifications, keyboard); for any other destination or desktop there is
// nothing to open, and the link is logged and dropped.
namespace DesktopSettings {

struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// The command that shows `link` on the desktop named by `currentDesktop` (the colon-separated
// XDG_CURRENT_DESKTOP list), or none when that desktop has no matching panel.
std::optional<Command> command(const QUrl& link, const QString& currentDesktop);

// Starts the matching panel, detached and with its output discarded. Returns at once; a panel
// that does not exist or cannot start is logged.
void open(const QUrl& link);

} // namespace DesktopSettings

} // namespace PermissionKit
