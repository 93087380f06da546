#pragma once

#include "RawValueEnum.h"

#include <QString>
#include <QUrl>

#include <variant>

namespace PermissionKit {

// A destination in the desktop's settings. Links keep the platform-neutral form the rest of
// the program passes around; `DesktopSettings` turns one into the Linux desktop's panel.
struct SettingsPane {
    // A list in the privacy settings; the raw values are the anchors of the privacy pane.
    enum class PrivacyList {
        screenRecording,
        microphone,
        camera,
        inputMonitoring,
        accessibility,
        systemAudio,
        calendars,
        filesAndFolders,
    };
    struct Privacy {
        PrivacyList list;
        bool operator==(const Privacy&) const = default;
    };
    // The notification settings of the application `bundleID`.
    struct Notifications {
        QString bundleID;
        bool operator==(const Notifications&) const = default;
    };
    struct Keyboard {
        bool operator==(const Keyboard&) const = default;
    };

    std::variant<Privacy, Notifications, Keyboard> destination;

    static SettingsPane privacy(PrivacyList list) { return { Privacy { list } }; }
    static SettingsPane notifications(const QString& bundleID) { return { Notifications { bundleID } }; }
    static SettingsPane keyboard() { return { Keyboard {} }; }

    bool operator==(const SettingsPane&) const = default;
};

using Platform::toString;

// The deep links of the settings panes.
namespace SettingsLinks {

// privacy: "x-apple.systempreferences:com.apple.preference.security?" + the list's anchor;
// notifications: the notifications prefix + the identifier exactly as given (nothing escaped);
// keyboard: the keyboard pane's link. An identifier that could not form a link gives an
// invalid URL, which openers ignore.
QUrl url(const SettingsPane& pane);

} // namespace SettingsLinks

} // namespace PermissionKit

template <> struct Platform::RawValues<PermissionKit::SettingsPane::PrivacyList> {
    using L = PermissionKit::SettingsPane::PrivacyList;
    static constexpr std::array<std::pair<L, std::string_view>, 8> table { {
        { L::screenRecording, "Privacy_ScreenCapture" },
        { L::microphone, "Privacy_Microphone" },
        { L::camera, "Privacy_Camera" },
        { L::inputMonitoring, "Privacy_ListenEvent" },
        { L::accessibility, "Privacy_Accessibility" },
        { L::systemAudio, "Privacy_AudioCapture" },
        { L::calendars, "Privacy_Calendars" },
        { L::filesAndFolders, "Privacy_FilesAndFolders" },
    } };
};
