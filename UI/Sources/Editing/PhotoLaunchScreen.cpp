/*
 * Turns a launch path into one of three routes and reads back a settings route's tab. All checking
 * happens in fromPath, so a value it returns always holds a known tab or tool.
 */
#include "PhotoLaunchScreen.h"

#include <QStringList>

namespace corvia {

std::optional<PhotoLaunchScreen> PhotoLaunchScreen::fromPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: "/editor//adjust/" gives the two parts editor and adjust, while "a/b/c" gives three
    // and is refused.
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QString& screen = parts[0];
    const std::optional<QString> detail = parts.size() == 2 ? std::optional(parts[1]) : std::nullopt;

    if (screen == QLatin1String("settings")) {
        // A detail that is no raw value of the table, such as "General" with a capital, makes
        // fromString give none, and so the path gives none.
        const auto tab = detail ? Platform::fromString<SettingsTab>(*detail) : SettingsTab::general;
        if (!tab)
            return std::nullopt;
        return PhotoLaunchScreen { Settings { *tab } };
    }
    if (screen == QLatin1String("editor")) {
        const auto tool = detail ? Platform::fromString<EditorTool>(*detail) : EditorTool::background;
        if (!tool)
            return std::nullopt;
        return PhotoLaunchScreen { Editor { *tool } };
    }
    // A detail after export, as in "export/x", falls through to none.
    if (screen == QLatin1String("export") && !detail)
        return PhotoLaunchScreen { Export {} };
    return std::nullopt;
}

std::optional<SettingsTab> PhotoLaunchScreen::settingsTab() const
{
    if (const auto* settings = std::get_if<Settings>(&route))
        return settings->tab;
    return std::nullopt;
}

} // namespace corvia
