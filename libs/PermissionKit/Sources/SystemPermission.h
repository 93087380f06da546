#pragma once

#include "RawValueEnum.h"

namespace PermissionKit {

// A service whose use the desktop may guard per application. The raw values are the names
// that fixture scripts use; the case names appear inside the defaults keys of the asked flags.
enum class SystemPermission { screenRecording, microphone, camera, inputMonitoring, accessibility, documentsFolder };

// The state of one service's permission.
enum class PermissionState {
    // The user has not been asked yet.
    notDetermined,
    // The service may be used.
    granted,
    // The user refused, or was asked and the permission is still missing.
    denied,
    // Granted, but takes effect only in a new process.
    needsRelaunch,
};

// The raw-value helpers come from Platform; these declarations make `toString(permission)` and
// `PermissionKit::fromString<SystemPermission>(text)` read naturally.
using Platform::allCases;
using Platform::fromString;
using Platform::toString;

// The case name of a service as written in code ("screenRecording", "documentsFolder"), which
// is how the defaults keys of the permission layer name it.
QString caseName(SystemPermission permission);

} // namespace PermissionKit

template <> struct Platform::RawValues<PermissionKit::SystemPermission> {
    using P = PermissionKit::SystemPermission;
    static constexpr std::array<std::pair<P, std::string_view>, 6> table { {
        { P::screenRecording, "screen-recording" },
        { P::microphone, "microphone" },
        { P::camera, "camera" },
        { P::inputMonitoring, "input-monitoring" },
        { P::accessibility, "accessibility" },
        { P::documentsFolder, "documents-folder" },
    } };
};

template <> struct Platform::RawValues<PermissionKit::PermissionState> {
    using S = PermissionKit::PermissionState;
    static constexpr std::array<std::pair<S, std::string_view>, 4> table { {
        { S::notDetermined, "not-determined" },
        { S::granted, "granted" },
        { S::denied, "denied" },
        { S::needsRelaunch, "needs-relaunch" },
    } };
};
