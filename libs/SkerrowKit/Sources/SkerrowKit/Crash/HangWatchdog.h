#pragma once

#include "HangDetector.h"
#include "HangRecord.h"
#include "SessionStateFile.h"
#include "SkerrowClock.h"

#include <QMetaObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace SkerrowKit {

// Watches the GUI thread for hangs. The GUI thread stamps when it goes back to waiting (the
// dispatcher's aboutToBlock: idle) and when it starts working again (the first event it
// delivers after that, or the dispatcher's awake: busy); a watchdog thread reads the stamps
// ten times a second, runs the detector, keeps the hang fields of the mapped state up to date,
// samples the GUI thread once per long hang and reports every finished hang. The same thread
// writes the state's heartbeat about once a second.
class HangWatchdog : public std::enable_shared_from_this<HangWatchdog> {
public:
    using HangCallback = std::function<void(const HangRecord&)>;

    // The thread's name: Linux allows 15 bytes.
    static constexpr const char* threadName = "skerrow.watcher";

    static std::shared_ptr<HangWatchdog> make(std::shared_ptr<const SkerrowClock> clock,
        std::shared_ptr<SessionStateFile> state, std::uint64_t thresholdMs, std::uint64_t sampleMs,
        HangCallback onHang);

    // Hooks the GUI thread's dispatcher (nested loops included) and starts the watchdog thread.
    // Does nothing when already running.
    void start();
    // Unhooks the dispatcher; the thread ends at its next pass (within about 0.1 s). A stopped
    // watchdog is not started again.
    void stop();
    bool isRunning() const { return m_running.load(); }

    // One pass of the watchdog thread, and its heartbeat; public so that a test can drive them.
    void check();
    void heartbeat();

    // The GUI thread's stamps: busy keeps the start of a busy period already under way.
    void markBusy();
    void markIdle();

    // What the GUI thread's hooks write. Shared with the hooks and never freed, so that a hook
    // running while the watchdog goes away never touches released memory.
    struct Stamps {
        std::atomic<std::uint64_t> busySince { 0 };
        std::atomic<std::uint64_t> idleAt { 0 };
        std::shared_ptr<const SkerrowClock> clock;
        void busy();
        void idle();
    };

private:
    HangWatchdog(std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<SessionStateFile> state,
        std::uint64_t thresholdMs, std::uint64_t sampleMs, HangCallback onHang);
    static void run(std::weak_ptr<HangWatchdog> weak);
    void sampleMainThread();

    Stamps* const m_stamps;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_started { false };
    const std::shared_ptr<const SkerrowClock> m_clock;
    const std::shared_ptr<SessionStateFile> m_state;
    const HangCallback m_onHang;
    std::mutex m_detectorMutex;
    HangDetector m_detector;
    std::mutex m_hookMutex;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_aboutToBlock;
};

} // namespace SkerrowKit
