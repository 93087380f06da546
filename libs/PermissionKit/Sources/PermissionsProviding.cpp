#include "PermissionsProviding.h"

namespace PermissionKit {

// Defined here so the interface's virtual table lives in this library.
PermissionsProviding::~PermissionsProviding() = default;

QString caseName(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        return QStringLiteral("screenRecording");
    case SystemPermission::microphone:
        return QStringLiteral("microphone");
    case SystemPermission::camera:
        return QStringLiteral("camera");
    case SystemPermission::inputMonitoring:
        return QStringLiteral("inputMonitoring");
    case SystemPermission::accessibility:
        return QStringLiteral("accessibility");
    case SystemPermission::documentsFolder:
        return QStringLiteral("documentsFolder");
    }
    return {};
}

} // namespace PermissionKit
