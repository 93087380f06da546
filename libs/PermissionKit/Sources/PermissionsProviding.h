#pragma once

#include "SystemPermission.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace PermissionKit {

// What every permission provider offers: the live provider that asks the desktop and the
// scripted one of interface tests. A provider is one shared object, created at start-up and
// used from the GUI thread. None of the operations fails towards the caller: a dismissed
// request simply leaves a state other than `granted`, and a relaunch that cannot start is
// logged and leaves the application running.
class PermissionsProviding {
public:
    virtual ~PermissionsProviding();

    // The current state of `permission`, read without showing anything to the user and
    // without changing stored data. A state is a reading: the user may change it at any time.
    virtual PermissionState state(SystemPermission permission) const = 0;

    // Asks for `permission` when it is still undecided (which may show a prompt or open the
    // desktop's settings) and returns the state read afterwards. An already decided state is
    // returned as it is, without asking. Other GUI-thread work may run while this is suspended.
    virtual QCoro::Task<PermissionState> request(SystemPermission permission) = 0;

    // Opens the desktop's settings where the user can change `permission`; returns at once.
    virtual void openSystemSettings(SystemPermission permission) = 0;

    // Starts a fresh instance of the application once this one has exited, then ends this
    // one. A resume token, when given, is saved first; nullopt saves nothing.
    virtual void relaunch(const std::optional<QString>& resumeToken) = 0;
};

} // namespace PermissionKit
