#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace SkerrowKit {

// The four moments of the application's life the diagnostics service reacts to.
class LifecycleHooks {
public:
    virtual ~LifecycleHooks() = default;
    virtual void didBecomeActive() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willTerminate() = 0;
    virtual void didReceiveMemoryWarning() = 0;
};

// Forwards the application's state changes to the diagnostics service, on the GUI thread:
// becoming the active application, leaving that state (which counts as going to the
// background), the orderly quit, and memory pressure reported by the kernel's pressure stall
// information. The machine's thermal state has no desktop counterpart and is not observed.
//
// The observer keeps no reference to the service: each handler asks `target` for the instance
// when it fires and does nothing when there is none (before launch, after shutdown).
class AppLifecycleObserver {
public:
    using Target = std::function<std::shared_ptr<LifecycleHooks>()>;

    // Memory pressure: a stall of 150 ms within a 2 s window (the smallest window an
    // unprivileged process may ask for is 2 s).
    static constexpr const char* pressureTrigger = "some 150000 2000000";

    // Registers the observations; call it on the GUI thread. Without a GUI application only the
    // quit and memory pressure are observed; without pressure information (an older kernel, or
    // a container that hides it) memory pressure is not.
    static std::unique_ptr<AppLifecycleObserver> install(
        Target target, const QString& pressureFile = QStringLiteral("/proc/pressure/memory"));

    // Removes every registration; no handler fires afterwards.
    ~AppLifecycleObserver();
    AppLifecycleObserver(const AppLifecycleObserver&) = delete;
    AppLifecycleObserver& operator=(const AppLifecycleObserver&) = delete;

    bool observesMemoryPressure() const { return m_pressure != nullptr; }

private:
    explicit AppLifecycleObserver(Target target);
    void forward(void (LifecycleHooks::*hook)());

    Target m_target;
    std::vector<QMetaObject::Connection> m_connections;
    std::unique_ptr<QSocketNotifier> m_pressure;
    int m_pressureFd = -1;
    bool m_wasActive = false;
};

// The memory figures a memory warning carries, from the kernel's process and system tables.
namespace ProcessMemory {

// VmRSS + VmSwap of /proc/self/status's text, in bytes; 0 when neither line is there.
std::uint64_t footprintFromStatus(const QByteArray& status);
// MemAvailable of /proc/meminfo's text, in bytes; 0 when the line is missing.
std::uint64_t availableFromMeminfo(const QByteArray& meminfo);

std::uint64_t footprint();
std::uint64_t available();

} // namespace ProcessMemory

} // namespace SkerrowKit
