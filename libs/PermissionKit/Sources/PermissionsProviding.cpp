#include "PermissionsProviding.h"

namespace PermissionKit {

// Defined here so the interface's virtual table lives in this library.
PermissionsProviding::~PermissionsProviding() = default;

QString caseName(SystemPermission permission)
{
    using P = SystemPermission;
    static constexpr Platform::RawValueTable<P, 6> caseNames { {
        { P::screenRecording, "screenRecording" },
        { P::microphone, "microphone" },
        { P::camera, "camera" },
        { P::inputMonitoring, "inputMonitoring" },
        { P::accessibility, "accessibility" },
        { P::documentsFolder, "documentsFolder" },
    } };
    return Platform::lookupText(caseNames, permission);
}

} // namespace PermissionKit
