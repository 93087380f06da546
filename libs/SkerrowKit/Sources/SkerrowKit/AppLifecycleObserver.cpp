/*
 * Turns Qt application signals and a kernel memory-pressure trigger into LifecycleHooks calls, and
 * reads memory figures from /proc text. install builds the observer and stores the signal
 * connections and the pressure descriptor in it. Each handler looks up the service through the
 * target only at the moment it fires. The destructor tears down the connections first, then the
 * notifier, then the descriptor.
 */
#include "AppLifecycleObserver.h"

#include "MainThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace SkerrowKit {

AppLifecycleObserver::AppLifecycleObserver(Target target)
    : m_target(std::move(target))
{
}

std::unique_ptr<AppLifecycleObserver> AppLifecycleObserver::install(Target target, const QString& pressureFile)
{
    std::unique_ptr<AppLifecycleObserver> observer(new AppLifecycleObserver(std::move(target)));
    AppLifecycleObserver* self = observer.get();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return observer;

    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        // The previous state is seeded from the application, so the first signal is compared with
        // the real starting state. A change between two inactive states forwards nothing.
        self->m_wasActive = gui->applicationState() == Qt::ApplicationActive;
        self->m_connections.push_back(
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, app, [self](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                const bool wasActive = std::exchange(self->m_wasActive, active);
                if (active && !wasActive)
                    self->forward(&LifecycleHooks::didBecomeActive);
                else if (!active && wasActive)
                    self->forward(&LifecycleHooks::didEnterBackground);
            }));
    }
    self->m_connections.push_back(QObject::connect(
        app, &QCoreApplication::aboutToQuit, app, [self] { self->forward(&LifecycleHooks::willTerminate); }));

    // A socket notifier belongs to the thread that makes it, and the handlers must run on the
    // GUI thread.
    if (!Platform::isMainThread())
        return observer;
    const QByteArray path = QFile::encodeName(pressureFile);
    // The descriptor stays open for the observer's lifetime, because the trigger written to it
    // lasts only as long as the descriptor is open.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return observer;
    // The trigger's text must be written with its terminating zero.
    const std::size_t length = std::strlen(pressureTrigger) + 1;
    // A short or failed write means the kernel refused the trigger, so the descriptor is closed
    // and memory pressure goes unobserved.
    if (::write(fd, pressureTrigger, length) != ssize_t(length)) {
        ::close(fd);
        return observer;
    }
    self->m_pressureFd = fd;
    // A pressure event arrives as priority data on the descriptor, which Qt reports through an
    // Exception notifier.
    self->m_pressure = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Exception);
    QObject::connect(self->m_pressure.get(), &QSocketNotifier::activated, self->m_pressure.get(),
        [self] { self->forward(&LifecycleHooks::didReceiveMemoryWarning); });
    return observer;
}

AppLifecycleObserver::~AppLifecycleObserver()
{
    // Handlers are disconnected before anything is released, so none runs on a half-torn-down
    // observer. The notifier is deleted before its descriptor is closed.
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_pressure.reset();
    if (m_pressureFd >= 0)
        ::close(m_pressureFd);
}

void AppLifecycleObserver::forward(void (LifecycleHooks::*hook)())
{
    // Nothing happens when there is no target function or it returns null. The shared_ptr keeps
    // the service alive for the duration of the call.
    if (const std::shared_ptr<LifecycleHooks> target = m_target ? m_target() : nullptr)
        (target.get()->*hook)();
}

namespace ProcessMemory {

namespace {

// The value of a "Key:   1234 kB" line, in bytes; none when the key is missing.
std::optional<std::uint64_t> kilobytesLine(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        // The key must be followed directly by a colon, so a longer key sharing the prefix does
        // not match.
        if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        const std::uint64_t value = parts.value(0).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        // For example, "VmRSS:  1234 kB" yields 1234 × 1024 = 1263616 bytes. A value with no unit
        // is returned unchanged.
        const bool inKilobytes = parts.size() > 1 && parts[1].toLower() == "kb";
        if (!inKilobytes)
            return value;
        // No real figure comes near the top of the range; a damaged one saturates.
        return value > UINT64_MAX / 1024 ? UINT64_MAX : value * 1024;
    }
    return std::nullopt;
}

QByteArray readAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // /proc files report a size of 0; readAll reads until the end all the same.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::uint64_t footprintFromStatus(const QByteArray& status)
{
    // A missing line counts as 0, so a status text lacking VmSwap gives the resident size alone.
    const std::uint64_t resident = kilobytesLine(status, "VmRSS").value_or(0);
    const std::uint64_t swapped = kilobytesLine(status, "VmSwap").value_or(0);
    // A sum that would overflow saturates at UINT64_MAX instead of wrapping.
    return resident > UINT64_MAX - swapped ? UINT64_MAX : resident + swapped;
}

std::uint64_t availableFromMeminfo(const QByteArray& meminfo)
{
    return kilobytesLine(meminfo, "MemAvailable").value_or(0);
}

std::uint64_t footprint()
{
    return footprintFromStatus(readAll("/proc/self/status"));
}

std::uint64_t available()
{
    return availableFromMeminfo(readAll("/proc/meminfo"));
}

} // namespace ProcessMemory

} // namespace SkerrowKit
