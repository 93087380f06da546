/*
 * Answers permission questions from live system probes plus a per-service asked flag kept in the
 * permission defaults. state reads each service's probe, and where a probe can only say "missing",
 * askedOrNot uses the flag to tell notDetermined from denied. request sets the flag, starts the
 * service's prompt, awaits it when the probe returns a task, and then reads the state again.
 * openSystemSettings and relaunch go through the injected opener and relauncher.
 */
#include "LivePermissions.h"

#include "PermissionDefaults.h"
#include "PermissionLog.h"
#include "RelaunchResume.h"
#include "SettingsLinks.h"

#include <QDateTime>
#include <QDir>

#include <exception>

namespace PermissionKit {

namespace {

// Granted always wins; otherwise the asked flag decides, so false with asked true reads denied and
// false with asked false reads notDetermined.
PermissionState askedOrNot(bool granted, bool asked)
{
    if (granted)
        return PermissionState::granted;
    return asked ? PermissionState::denied : PermissionState::notDetermined;
}

SystemAccess::CaptureDevice captureDevice(SystemPermission permission)
{
    // Every permission other than camera maps to microphone; the callers here pass only camera or
    // microphone.
    return permission == SystemPermission::camera ? SystemAccess::CaptureDevice::camera
                                                  : SystemAccess::CaptureDevice::microphone;
}

// documentsFolder has no list of its own and shares the files-and-folders list.
SettingsPane::PrivacyList privacyList(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        return SettingsPane::PrivacyList::screenRecording;
    case SystemPermission::microphone:
        return SettingsPane::PrivacyList::microphone;
    case SystemPermission::camera:
        return SettingsPane::PrivacyList::camera;
    case SystemPermission::inputMonitoring:
        return SettingsPane::PrivacyList::inputMonitoring;
    case SystemPermission::accessibility:
        return SettingsPane::PrivacyList::accessibility;
    case SystemPermission::documentsFolder:
        break;
    }
    return SettingsPane::PrivacyList::filesAndFolders;
}

} // namespace

LivePermissions::LivePermissions(SystemAccess access, std::optional<QString> suiteName, Open open,
    AppRelauncher relauncher, FolderSource documentsFolder)
    : m_access(std::move(access))
    , m_suiteName(std::move(suiteName))
    , m_open(std::move(open))
    , m_relauncher(std::move(relauncher))
    , m_documentsFolder(std::move(documentsFolder))
{
}

QString LivePermissions::requestedKey(SystemPermission permission)
{
    // For a case name "camera" the key is "permissions.cameraRequested".
    return QStringLiteral("permissions.") + caseName(permission) + QStringLiteral("Requested");
}

bool LivePermissions::wasAsked(SystemPermission permission) const
{
    // The defaults store is looked up through m_suiteName on each call, so the flag is shared with
    // any other reader of the same suite.
    return permissionDefaults(m_suiteName).boolValue(requestedKey(permission));
}

void LivePermissions::markAsked(SystemPermission permission)
{
    permissionDefaults(m_suiteName).setValue(requestedKey(permission), true);
}

PermissionState LivePermissions::state(SystemPermission permission) const
{
    switch (permission) {
    case SystemPermission::screenRecording:
        return askedOrNot(m_access.screenRecordingGranted(), wasAsked(permission));
    case SystemPermission::microphone:
    case SystemPermission::camera:
        // Capture states come straight from the device probe; the asked flag is not consulted.
        switch (m_access.captureAuthorization(captureDevice(permission))) {
        case SystemAccess::CaptureAuthorization::authorized:
            return PermissionState::granted;
        case SystemAccess::CaptureAuthorization::denied:
            return PermissionState::denied;
        case SystemAccess::CaptureAuthorization::notDetermined:
            break;
        }
        return PermissionState::notDetermined;
    case SystemPermission::inputMonitoring:
        switch (m_access.listenAccess()) {
        case SystemAccess::ListenAccess::granted:
            return PermissionState::granted;
        case SystemAccess::ListenAccess::needsRelaunch:
            return PermissionState::needsRelaunch;
        case SystemAccess::ListenAccess::denied:
            return PermissionState::denied;
        case SystemAccess::ListenAccess::unknown:
            break;
        }
        // An unknown listen answer falls back to the asked flag, like a probe that found nothing
        // granted.
        return askedOrNot(false, wasAsked(permission));
    case SystemPermission::accessibility:
        return askedOrNot(m_access.accessibilityTrusted(), wasAsked(permission));
    case SystemPermission::documentsFolder:
        return documentsState();
    }
    // Reached only for a value outside the enumeration.
    return PermissionState::notDetermined;
}

PermissionState LivePermissions::documentsState() const
{
    // No folder source means the application needs no folder, so the permission reads granted.
    if (!m_documentsFolder)
        return PermissionState::granted;
    const QUrl folder = m_documentsFolder();
    // A folder outside the protected locations under the home directory reads granted without
    // being touched.
    if (!m_access.protectedLocation(folder.toLocalFile(), QDir::homePath()))
        return PermissionState::granted;
    // Until the user has been asked the folder is not touched: reading a protected folder is
    // itself what asks.
    if (!wasAsked(SystemPermission::documentsFolder))
        return PermissionState::notDetermined;
    return m_access.folderReadable(folder) ? PermissionState::granted : PermissionState::denied;
}

QCoro::Task<PermissionState> LivePermissions::request(SystemPermission permission)
{
    // Anything already decided, needsRelaunch included, is returned without prompting or setting
    // the flag.
    const PermissionState before = state(permission);
    if (before != PermissionState::notDetermined)
        co_return before;
    // The flag is set before anything is shown, so an ignored prompt reads denied afterwards.
    markAsked(permission);
    switch (permission) {
    case SystemPermission::screenRecording:
        m_access.requestScreenRecording();
        break;
    case SystemPermission::microphone:
    case SystemPermission::camera: {
        // Named locals rather than temporaries inside co_await: they must survive the suspension.
        QCoro::Task<bool> asking = m_access.requestCapture(captureDevice(permission));
        // The awaited result is ignored; the state is read again at the end.
        co_await asking;
        break;
    }
    case SystemPermission::inputMonitoring:
        m_access.requestListen();
        break;
    case SystemPermission::accessibility:
        m_access.promptAccessibility();
        break;
    case SystemPermission::documentsFolder:
        // Without a folder source nothing is asked, but the flag is still set; the state reads
        // granted anyway.
        if (m_documentsFolder) {
            const QUrl folder = m_documentsFolder();
            QCoro::Task<bool> asking = m_access.requestFolder(folder);
            co_await asking;
        }
        break;
    }
    // The screen-recording, listen and accessibility prompts are not awaited. The state is read
    // right after they return, and a service still missing then reads denied because the flag is
    // set.
    co_return state(permission);
}

void LivePermissions::openSystemSettings(SystemPermission permission)
{
    // Every permission opens the privacy pane of its list; the opener decides whether the link
    // leads anywhere.
    m_open(SettingsLinks::url(SettingsPane::privacy(privacyList(permission))));
}

void LivePermissions::relaunch(const std::optional<QString>& resumeToken)
{
    // The token is saved before the launch so that the new process can find it.
    if (resumeToken)
        RelaunchResume { m_suiteName }.save(*resumeToken, QDateTime::currentDateTimeUtc());
    const AppRelauncher::Command command = m_relauncher.command();
    try {
        m_relauncher.launch(command.executable, command.arguments);
    } catch (const std::exception& error) {
        // The application keeps running; a token saved above stays saved.
        qCCritical(permissionsLog(), "could not start the relaunch: %s", error.what());
        return;
    }
    // Terminating only after a successful launch keeps the application alive when spawning fails.
    // The script then waits up to about 60 s for this process to exit.
    m_relauncher.terminate();
}

} // namespace PermissionKit
