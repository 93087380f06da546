/*
 * Maps a settings link to a command for the running desktop and starts it. destination reduces the
 * link's scheme, path and query to one of five destinations. command walks the desktop list to the
 * first GNOME or KDE entry and hands the destination to gnome or plasma. open reads
 * XDG_CURRENT_DESKTOP, logs links that have no command, and starts the rest detached with all
 * three streams on the null device.
 */
#include "DesktopSettings.h"

#include "PermissionLog.h"

#include <QProcess>
#include <QUrlQuery>

namespace PermissionKit::DesktopSettings {

namespace {

enum class Destination { camera, microphone, accessibility, notifications, keyboard };

std::optional<Destination> destination(const QUrl& link)
{
    // Links of any other scheme have no destination. The path selects the pane and the whole query
    // is the anchor, so a query with anything beyond the anchor matches none of the names below.
    if (link.scheme() != QLatin1String("x-apple.systempreferences"))
        return std::nullopt;
    const QString pane = link.path();
    const QString anchor = link.query();
    if (pane == QLatin1String("com.apple.preference.security")) {
        if (anchor == QLatin1String("Privacy_Camera"))
            return Destination::camera;
        if (anchor == QLatin1String("Privacy_Microphone"))
            return Destination::microphone;
        if (anchor == QLatin1String("Privacy_Accessibility"))
            return Destination::accessibility;
        // Screen capture, input devices and folders are not gated by a settings panel on
        // Linux: the portal asks per session, and devices and folders follow file permissions.
        return std::nullopt;
    }
    if (pane == QLatin1String("com.apple.Notifications-Settings.extension"))
        return Destination::notifications;
    if (pane == QLatin1String("com.apple.Keyboard-Settings.extension"))
        return Destination::keyboard;
    return std::nullopt;
}

std::optional<Command> gnome(Destination destination)
{
    // Each destination has a GNOME panel, so gnome returns a command for every destination. The
    // empty text after the switch is reached only for a value outside the enumeration.
    const auto panel = [&]() -> QString {
        switch (destination) {
        case Destination::camera:
            return QStringLiteral("camera");
        case Destination::microphone:
            return QStringLiteral("microphone");
        case Destination::accessibility:
            return QStringLiteral("universal-access");
        case Destination::notifications:
            return QStringLiteral("notifications");
        case Destination::keyboard:
            return QStringLiteral("keyboard");
        }
        return {};
    }();
    return Command { QStringLiteral("gnome-control-center"), { panel } };
}

std::optional<Command> plasma(Destination destination)
{
    // Plasma 5 has no camera or microphone permission module.
    switch (destination) {
    // Camera and microphone fall through to none, so on KDE those links are only logged.
    case Destination::accessibility:
        return Command { QStringLiteral("systemsettings"), { QStringLiteral("kcm_access") } };
    case Destination::notifications:
        return Command { QStringLiteral("systemsettings"), { QStringLiteral("kcm_notifications") } };
    case Destination::keyboard:
        return Command { QStringLiteral("systemsettings"), { QStringLiteral("kcm_keyboard") } };
    case Destination::camera:
    case Destination::microphone:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<Command> command(const QUrl& link, const QString& currentDesktop)
{
    const auto target = destination(link);
    if (!target)
        return std::nullopt;
    // Entries are checked in list order and the first known desktop decides. "ubuntu:GNOME"
    // reaches GNOME at its second entry, while "KDE:GNOME" goes to plasma, and then a camera link
    // returns none even though GNOME follows. Comparison ignores case, and empty entries such as
    // those from "::" are skipped.
    for (const QString& desktop : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return gnome(*target);
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return plasma(*target);
    }
    return std::nullopt;
}

void open(const QUrl& link)
{
    const auto found = command(link, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    // An unknown link or desktop is logged at info level and nothing is started.
    if (!found) {
        qCInfo(permissionsLog(), "no desktop settings panel for %s", qUtf8Printable(link.toString()));
        return;
    }
    QProcess process;
    process.setProgram(found->program);
    process.setArguments(found->arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A failed start is only logged and nothing is thrown, so the caller cannot tell a missing
    // panel program apart from success.
    if (!process.startDetached())
        qCWarning(permissionsLog(), "could not open the desktop settings: %s", qUtf8Printable(process.errorString()));
}

} // namespace PermissionKit::DesktopSettings
