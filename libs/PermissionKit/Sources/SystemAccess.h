#pragma once

#include "ProtectedLocation.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace PermissionKit {

// Every contact of the live provider with the system, as replaceable probes and prompts, so
// that the provider's decision rules can be exercised with scripted answers. `live()` holds the
// Linux probes: screen recording is free on X11 and granted by the desktop portal on Wayland;
// camera and microphone follow the readability of their device nodes; input monitoring follows
// the readability of the input devices; accessibility follows the accessibility bus's status;
// folders are opened for real.
struct SystemAccess {
    enum class CaptureDevice { microphone, camera };
    enum class CaptureAuthorization { notDetermined, authorized, denied };
    enum class ListenAccess { unknown, granted, needsRelaunch, denied };

    std::function<bool()> screenRecordingGranted;
    // Starts the desktop's screen-capture consent; the answer arrives later, if at all.
    std::function<void()> requestScreenRecording;
    std::function<ListenAccess()> listenAccess;
    std::function<void()> requestListen;
    std::function<bool()> accessibilityTrusted;
    std::function<void()> promptAccessibility;
    std::function<CaptureAuthorization(CaptureDevice)> captureAuthorization;
    // Asks for capture access and completes with whether it was granted.
    std::function<QCoro::Task<bool>(CaptureDevice)> requestCapture;
    std::function<bool(const QUrl& folder)> folderReadable;
    // Reads the folder away from the GUI thread and completes with whether it could.
    std::function<QCoro::Task<bool>(QUrl folder)> requestFolder;
    // The privacy-protected place that holds `path`, given the home folder's path.
    std::function<std::optional<FileSystemKit::ProtectedLocation>(const QString& path, const QString& home)>
        protectedLocation;

    // The real probes. Call on the GUI thread: the accessibility bus and the screen-cast
    // portal are watched through the session bus, whose answers arrive on that thread, so
    // the probes themselves only read what was last heard and never wait.
    static SystemAccess live();

    // Whether the folder at `url` can be read: it is opened read-only as a directory; a
    // permission failure (EACCES, EPERM) means no; a missing folder is judged by its nearest
    // existing ancestor (the root counts as readable); any other failure, such as the path
    // naming a file, counts as readable.
    static bool canRead(const QUrl& url);
};

} // namespace PermissionKit
