#pragma once

#include "AppRelauncher.h"
#include "PermissionsProviding.h"
#include "SystemAccess.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace PermissionKit {

// The provider the application uses outside interface tests. Several probes cannot tell a
// service that was never asked for from one that was refused, so the provider remembers per
// service whether it ever asked (a flag "permissions.<case name>Requested" in the defaults that
// is only ever set): a missing permission reads notDetermined before the first request and
// denied after it.
class LivePermissions final : public PermissionsProviding {
public:
    // Opens a settings link; the application passes `DesktopSettings::open`.
    using Open = std::function<void(const QUrl&)>;
    // The folder whose readability the Documents-folder permission stands for.
    using FolderSource = std::function<QUrl()>;

    // Stores its arguments; nothing is read or asked here. An empty `documentsFolder` means the
    // application needs no such folder, and the Documents-folder permission reads granted.
    LivePermissions(SystemAccess access, std::optional<QString> suiteName, Open open, AppRelauncher relauncher,
        FolderSource documentsFolder = {});

    PermissionState state(SystemPermission permission) const override;
    QCoro::Task<PermissionState> request(SystemPermission permission) override;
    void openSystemSettings(SystemPermission permission) override;
    void relaunch(const std::optional<QString>& resumeToken) override;

    // The defaults key of a service's asked flag.
    static QString requestedKey(SystemPermission permission);

private:
    bool wasAsked(SystemPermission permission) const;
    void markAsked(SystemPermission permission);
    PermissionState documentsState() const;

    SystemAccess m_access;
    std::optional<QString> m_suiteName;
    Open m_open;
    AppRelauncher m_relauncher;
    FolderSource m_documentsFolder;
};

} // namespace PermissionKit
