#include "SystemAccess.h"

#include "AccessibilityBus.h"
#include "DesktopSettings.h"
#include "DeviceAccess.h"
#include "PermissionLog.h"
#include "ScreenCastPortal.h"
#include "SettingsLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace PermissionKit {

namespace {

// Device nodes have no consent prompt; a capture request reads them again away from the GUI
// thread. The coroutines are plain functions: they outlive the call that started them.
QCoro::Task<bool> requestCaptureAway(SystemAccess::CaptureDevice device)
{
    // The future is a named local: temporaries inside a co_await expression are not safe
    // across the suspension with this compiler.
    QFuture<SystemAccess::CaptureAuthorization> reading = QtConcurrent::run(
        [device] { return DeviceAccess::captureAuthorization(DeviceAccess::captureDevices(device)); });
    const SystemAccess::CaptureAuthorization authorization = co_await reading;
    co_return authorization == SystemAccess::CaptureAuthorization::authorized;
}

QCoro::Task<bool> readFolderAway(QUrl folder)
{
    QFuture<bool> reading = QtConcurrent::run([folder] { return SystemAccess::canRead(folder); });
    const bool readable = co_await reading;
    co_return readable;
}

} // namespace

bool SystemAccess::canRead(const QUrl& url)
{
    QString path = QDir::cleanPath(url.toLocalFile());
    if (path.isEmpty())
        return true;
    for (;;) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::close(descriptor);
            return true;
        }
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return false;
        if (error != ENOENT)
            return true;
        // A folder that does not exist yet is judged by its nearest existing ancestor.
        const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
        if (parent == path)
            return true;
        path = parent;
    }
}

SystemAccess SystemAccess::live()
{
    // The watchers belong to the GUI thread and live as long as any copy of the probes does.
    auto accessibility = std::make_shared<AccessibilityBus>();
    auto screenCast = std::make_shared<ScreenCastPortal>();
    const bool wayland = ScreenCastPortal::isWaylandSession();

    SystemAccess access;
    // X11 lets every client read the screen, so only Wayland has a consent to ask for.
    access.screenRecordingGranted = [screenCast, wayland] { return !wayland || screenCast->isGranted(); };
    access.requestScreenRecording = [screenCast, wayland] {
        if (wayland)
            screenCast->request();
    };
    access.listenAccess = [] { return DeviceAccess::listenAccess(DeviceAccess::listenFacts()); };
    // Input devices are opened up by joining their group, which only an administrator can do;
    // there is no prompt to show.
    access.requestListen = [] {
        qCInfo(permissionsLog(), "input devices are not readable; the user must join the group that owns them");
    };
    access.accessibilityTrusted = [accessibility] { return accessibility->isEnabled(); };
    // The accessibility bus is switched on in the desktop's accessibility settings; showing
    // them is the closest thing to a prompt.
    access.promptAccessibility = [accessibility] {
        accessibility->refresh();
        DesktopSettings::open(SettingsLinks::url(SettingsPane::privacy(SettingsPane::PrivacyList::accessibility)));
    };
    access.captureAuthorization
        = [](CaptureDevice device) { return DeviceAccess::captureAuthorization(DeviceAccess::captureDevices(device)); };
    access.requestCapture = &requestCaptureAway;
    access.folderReadable = [](const QUrl& folder) { return canRead(folder); };
    access.requestFolder = &readFolderAway;
    access.protectedLocation = [](const QString& path, const QString& home) {
        return FileSystemKit::protectedLocationContaining(path, home);
    };
    return access;
}

} // namespace PermissionKit
