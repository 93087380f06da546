#pragma once

#include "SystemAccess.h"

#include <QString>
#include <QStringList>

namespace PermissionKit {

// Linux gates cameras, microphones and input devices by the permissions of their device nodes
// (usually through the "video", "audio" and "input" groups, or an access list that the login
// manager grants to the user at the seat). These probes read that state without opening a
// device, so they never disturb one in use.
namespace DeviceAccess {

// The camera nodes (video*) or the capture nodes of the sound cards (snd/pcmC*D*c) below `dev`.
QStringList captureDevices(SystemAccess::CaptureDevice device, const QString& dev = QStringLiteral("/dev"));

// Authorized when some node of the list can be opened for reading and writing, denied when
// there are nodes and none can. With no node at all nothing guards the service, so it is
// authorized too.
SystemAccess::CaptureAuthorization captureAuthorization(const QStringList& nodes);

// What the input devices below `folder` (event*) tell about listening to input.
struct ListenFacts {
    bool hasDevices = false;
    bool anyReadable = false;
    // The user belongs to the group that owns the devices according to the group database ...
    bool inDeviceGroup = false;
    // ... and this process carries that group; both differ after the user was added to the
    // group while this process was already running.
    bool processHasDeviceGroup = false;
};
ListenFacts listenFacts(const QString& folder = QStringLiteral("/dev/input"));

// Granted when an input device can be read. A user added to the devices' group after this
// process started needs a new process. Otherwise the devices say nothing about whether the
// user ever decided, so the answer is unknown; without devices it is unknown too.
SystemAccess::ListenAccess listenAccess(const ListenFacts& facts);

} // namespace DeviceAccess

} // namespace PermissionKit
