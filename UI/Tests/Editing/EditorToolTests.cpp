/*
 * Checks the editor tools against a fixed table in palette order: raw name, title, shortcut digit
 * and brush flag, plus the raw name's round trip through toString and fromString. It also checks
 * that PhotoLaunchScreen::fromPath turns launch paths into settings, editor or export screens, and
 * that settingsTab is given only for settings screens.
 */
#include "EditorTool.h"
#include "PhotoLaunchScreen.h"

#include <gtest/gtest.h>

using namespace corvia;
using Screen = PhotoLaunchScreen;

TEST(EditorToolTest, ListsTheToolsInPaletteOrder)
{
    const struct {
        EditorTool tool;
        const char* raw;
        const char* title;
        const char* shortcut;
        bool isBrush;
    } expected[] {
        { EditorTool::background, "background", "Background", "1", false },
        { EditorTool::canvas, "canvas", "Canvas", "2", false },
        { EditorTool::adjust, "adjust", "Adjust", "3", false },
        { EditorTool::brand, "brand", "Brand", "4", false },
        { EditorTool::retouch, "retouch", "Retouch", "5", true },
        { EditorTool::edges, "edges", "Edges", "6", true },
        { EditorTool::templates, "templates", "Templates", "7", false },
    };
    // Asserting the size first keeps the indexing of expected in bounds. Each table row must match
    // allCases at the same position.
    const auto tools = Platform::allCases<EditorTool>();
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(expected[i].raw);
        EXPECT_EQ(tools[i], expected[i].tool);
        EXPECT_EQ(Platform::toString(tools[i]), expected[i].raw);
        EXPECT_EQ(Platform::fromString<EditorTool>(expected[i].raw), expected[i].tool);
        EXPECT_EQ(title(tools[i]), expected[i].title);
        EXPECT_EQ(shortcut(tools[i]), expected[i].shortcut);
        EXPECT_EQ(isBrush(tools[i]), expected[i].isBrush);
    }
    // Parsing is case-sensitive: the title "Adjust" is not the raw name.
    EXPECT_EQ(Platform::fromString<EditorTool>("Adjust"), std::nullopt);
}

// Leading, trailing and repeated slashes are ignored, so "//editor///adjust//" gives the adjust
// tool. A bare section falls back to general or background. A capitalised name, an unknown name,
// an extra segment, an empty path or slashes alone give nullopt.
TEST(PhotoLaunchScreenTest, ParsesLaunchPaths)
{
    const struct {
        const char* path;
        std::optional<Screen> screen;
    } cases[] {
        { "settings", Screen { Screen::Settings { SettingsTab::general } } },
        { "/settings", Screen { Screen::Settings { SettingsTab::general } } },
        { "settings/", Screen { Screen::Settings { SettingsTab::general } } },
        { "settings/general", Screen { Screen::Settings { SettingsTab::general } } },
        { "settings/halcyra", Screen { Screen::Settings { SettingsTab::halcyra } } },
        { "editor", Screen { Screen::Editor { EditorTool::background } } },
        { "editor/edges", Screen { Screen::Editor { EditorTool::edges } } },
        { "//editor///adjust//", Screen { Screen::Editor { EditorTool::adjust } } },
        { "export", Screen { Screen::Export {} } },
        { "", std::nullopt },
        { "///", std::nullopt },
        { "Settings", std::nullopt },
        { "settings/Halcyra", std::nullopt },
        { "settings/account", std::nullopt },
        { "settings/general/more", std::nullopt },
        { "editor/Adjust", std::nullopt },
        { "editor/brush", std::nullopt },
        { "editor/adjust/more", std::nullopt },
        { "export/png", std::nullopt },
        { "library", std::nullopt },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path);
        EXPECT_EQ(Screen::fromPath(item.path), item.screen);
    }
}

// settingsTab returns the tab only for a Settings screen and nullopt for editor and export
// screens.
TEST(PhotoLaunchScreenTest, NamesASettingsTabOnlyForSettingsRoutes)
{
    EXPECT_EQ(Screen { Screen::Settings { SettingsTab::halcyra } }.settingsTab(), SettingsTab::halcyra);
    EXPECT_EQ(Screen { Screen::Editor { EditorTool::adjust } }.settingsTab(), std::nullopt);
    EXPECT_EQ(Screen { Screen::Export {} }.settingsTab(), std::nullopt);
}
