/*
 * Tests how settings panes become links and commands. SettingsLinks::url must build the
 * system-settings URL for privacy lists, notification settings of a bundle ID, and the keyboard
 * pane. SettingsPane must compare equal by kind and argument. DesktopSettings::command must map
 * such a URL plus a desktop name to a settings program and its panel argument. It gives nullopt
 * when that desktop has no matching panel or the URL is not a settings link.
 */
#include "DesktopSettings.h"
#include "SettingsLinks.h"

#include <gtest/gtest.h>

using namespace PermissionKit;
using List = SettingsPane::PrivacyList;

TEST(SettingsLinksTests, Links)
{
    const QString privacy = "x-apple.systempreferences:com.apple.preference.security?";
    EXPECT_EQ(SettingsLinks::url(SettingsPane::privacy(List::filesAndFolders)).toString(),
        privacy + "Privacy_FilesAndFolders");
    EXPECT_EQ(SettingsLinks::url(SettingsPane::privacy(List::camera)).toString(), privacy + "Privacy_Camera");
    EXPECT_EQ(
        SettingsLinks::url(SettingsPane::privacy(List::systemAudio)).toString(), privacy + "Privacy_AudioCapture");
    EXPECT_EQ(SettingsLinks::url(SettingsPane::notifications("com.vexlo.corvia-2")).toString(),
        "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=com.vexlo.corvia-2");
    EXPECT_EQ(SettingsLinks::url(SettingsPane::keyboard()).toString(),
        "x-apple.systempreferences:com.apple.Keyboard-Settings.extension?Keyboard");
    // A bundle ID containing a space gives an invalid URL rather than a malformed link.
    EXPECT_FALSE(SettingsLinks::url(SettingsPane::notifications("bad id")).isValid());
    // Panes compare equal by kind and argument.
    EXPECT_EQ(SettingsPane::notifications("a"), SettingsPane::notifications("a"));
    EXPECT_NE(SettingsPane::notifications("a"), SettingsPane::notifications("b"));
    EXPECT_NE(SettingsPane::privacy(List::camera), SettingsPane::privacy(List::microphone));
}

TEST(SettingsLinksTests, DesktopPanels)
{
    using Command = DesktopSettings::Command;
    const auto link = [](const SettingsPane& pane) { return SettingsLinks::url(pane); };
    struct Case {
        SettingsPane pane;
        QString desktop;
        std::optional<Command> expected;
    };
    const std::vector<Case> cases {
        { SettingsPane::privacy(List::camera), "GNOME", Command { "gnome-control-center", { "camera" } } },
        { SettingsPane::privacy(List::microphone), "ubuntu:GNOME",
            Command { "gnome-control-center", { "microphone" } } },
        { SettingsPane::privacy(List::accessibility), "GNOME",
            Command { "gnome-control-center", { "universal-access" } } },
        { SettingsPane::privacy(List::accessibility), "KDE", Command { "systemsettings", { "kcm_access" } } },
        { SettingsPane::notifications("com.vexlo.corvia"), "KDE",
            Command { "systemsettings", { "kcm_notifications" } } },
        { SettingsPane::keyboard(), "GNOME", Command { "gnome-control-center", { "keyboard" } } },
        { SettingsPane::privacy(List::camera), "KDE", std::nullopt },
        { SettingsPane::privacy(List::filesAndFolders), "GNOME", std::nullopt },
        { SettingsPane::privacy(List::screenRecording), "GNOME", std::nullopt },
        { SettingsPane::privacy(List::camera), "XFCE", std::nullopt },
        { SettingsPane::privacy(List::camera), "", std::nullopt },
    };
    for (const Case& test : cases)
        EXPECT_EQ(DesktopSettings::command(link(test.pane), test.desktop), test.expected)
            << link(test.pane).toString().toStdString() << " on " << test.desktop.toStdString();
    // A URL outside the settings scheme gives no command, even if its query names a privacy list.
    EXPECT_EQ(DesktopSettings::command(QUrl("https://example.invalid/?Privacy_Camera"), "GNOME"), std::nullopt);
}
