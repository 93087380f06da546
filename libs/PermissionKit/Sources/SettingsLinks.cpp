#include "SettingsLinks.h"

namespace PermissionKit::SettingsLinks {

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

QUrl url(const SettingsPane& pane)
{
    const QString text = std::visit(
        Overloaded {
            [](const SettingsPane::Privacy& privacy) {
                return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?")
                    + Platform::toString(privacy.list);
            },
            [](const SettingsPane::Notifications& notifications) {
                return QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=")
                    + notifications.bundleID;
            },
            [](const SettingsPane::Keyboard&) {
                return QStringLiteral("x-apple.systempreferences:com.apple.Keyboard-Settings.extension?Keyboard");
            },
        },
        pane.destination);
    // Strict parsing keeps the identifier's text as it is; one that cannot form a link yields
    // an invalid URL instead of a silently repaired one.
    return QUrl(text, QUrl::StrictMode);
}

} // namespace PermissionKit::SettingsLinks
