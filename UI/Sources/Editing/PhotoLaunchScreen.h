#pragma once

#include "EditorTool.h"
#include "SettingsTab.h"

#include <QString>

#include <optional>
#include <variant>

namespace corvia {

// The screen the interface-test mode asks the application to show first, read once at start-up
// from a short path ("settings/halcyra", "editor/adjust", "export"). The library window applies
// it once, when the library is ready.
struct PhotoLaunchScreen {
    // Opens the settings window on a tab.
    struct Settings {
        SettingsTab tab = SettingsTab::general;
        bool operator==(const Settings&) const = default;
    };
    // Opens the library's first photo in the editor with a tool.
    struct Editor {
        EditorTool tool = EditorTool::background;
        bool operator==(const Editor&) const = default;
    };
    // Opens the export sheet.
    struct Export {
        bool operator==(const Export&) const = default;
    };
    using Route = std::variant<Settings, Editor, Export>;

    Route route;

    // Parses a launch path; none when it names no screen. The path is split at every "/" with
    // empty parts dropped, so leading, trailing and doubled slashes change nothing. "settings"
    // and "editor" take at most one further part, a tab or a tool raw value (the general tab and
    // the background tool when it is missing); "export" takes none. Every comparison is exact
    // and case-sensitive, and any other path, the empty one included, gives none.
    static std::optional<PhotoLaunchScreen> fromPath(const QString& path);

    // The tab of a settings route; none for the other routes.
    std::optional<SettingsTab> settingsTab() const;

    bool operator==(const PhotoLaunchScreen&) const = default;
};

} // namespace corvia
