#include "HangWatchdog.h"

#include "MemoryStats.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <array>
#include <chrono>
#include <pthread.h>
#include <thread>

namespace SkerrowKit {

namespace {

constexpr auto passInterval = std::chrono::milliseconds(100);
constexpr std::uint64_t passesPerHeartbeat = 10;

// The watchdog whose stamps the GUI thread's hooks write, and the GUI thread itself.
std::atomic<HangWatchdog::Stamps*> g_guiStamps { nullptr };
std::atomic<QThread*> g_guiThread { nullptr };

// Called by Qt before every event it delivers, on every thread. The dispatcher's signals only
// bracket the start of a wait, and the work a wake-up brings runs after it without another
// signal; the first event delivered after going idle is where the thread got busy.
bool stampFirstEvent(void**)
{
    HangWatchdog::Stamps* stamps = g_guiStamps.load(std::memory_order_acquire);
    if (stamps && stamps->busySince.load(std::memory_order_relaxed) == 0
        && QThread::currentThread() == g_guiThread.load(std::memory_order_relaxed)) // cheap test first
        stamps->busy();
    return false; // never consume the event
}

// Qt's callback table is not synchronised: it is changed only on the GUI thread, the one that
// reads it most. Registered once per process.
void registerEventHookOnce(QCoreApplication* application)
{
    static std::atomic<bool> registered { false };
    if (registered.exchange(true))
        return;
    auto registerHook = [] { QInternal::registerCallback(QInternal::EventNotifyCallback, stampFirstEvent); };
    if (QThread::currentThread() == application->thread())
        registerHook();
    else
        QMetaObject::invokeMethod(application, registerHook, Qt::QueuedConnection);
}

template <typename... Cases> struct Visitor : Cases... {
    using Cases::operator()...;
};
template <typename... Cases> Visitor(Cases...) -> Visitor<Cases...>;

} // namespace

std::shared_ptr<HangWatchdog> HangWatchdog::make(std::shared_ptr<const SkerrowClock> clock,
    std::shared_ptr<SessionStateFile> state, std::uint64_t thresholdMs, std::uint64_t sampleMs, HangCallback onHang)
{
    return std::shared_ptr<HangWatchdog>(
        new HangWatchdog(std::move(clock), std::move(state), thresholdMs, sampleMs, std::move(onHang)));
}

HangWatchdog::HangWatchdog(std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<SessionStateFile> state,
    std::uint64_t thresholdMs, std::uint64_t sampleMs, HangCallback onHang)
    : m_stamps(new Stamps { {}, {}, clock })
    , m_clock(std::move(clock))
    , m_state(std::move(state))
    , m_onHang(std::move(onHang))
    , m_detector(HangDetector::configured(thresholdMs, sampleMs))
{
}

void HangWatchdog::start()
{
    if (m_started.exchange(true))
        return;
    m_running = true;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(application->thread())) {
            // Direct connections: the stamps must be taken on the GUI thread as it wakes and
            // sleeps, in nested loops too.
            Stamps* stamps = m_stamps;
            std::lock_guard lock(m_hookMutex);
            m_awake = QObject::connect(
                dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [stamps] { stamps->busy(); },
                Qt::DirectConnection);
            m_aboutToBlock = QObject::connect(
                dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [stamps] { stamps->idle(); },
                Qt::DirectConnection);
            g_guiThread.store(application->thread(), std::memory_order_relaxed);
            g_guiStamps.store(stamps, std::memory_order_release);
            registerEventHookOnce(application);
        }
    }
    std::thread(run, weak_from_this()).detach();
}

void HangWatchdog::stop()
{
    m_running = false;
    std::lock_guard lock(m_hookMutex);
    if (!m_awake)
        return;
    QObject::disconnect(m_awake);
    QObject::disconnect(m_aboutToBlock);
    m_awake = {};
    // The event hook stays registered; with no watchdog it costs one atomic load per event.
    Stamps* mine = m_stamps;
    g_guiStamps.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
}

void HangWatchdog::Stamps::busy()
{
    // Only the first sign of work after going idle starts a busy period: glib's dispatcher says
    // `awake` after the work it woke for, and moving the start then would cut a finished hang
    // down to nothing.
    std::uint64_t idle = 0;
    busySince.compare_exchange_strong(idle, clock->uptimeMilliseconds(), std::memory_order_acq_rel);
}

void HangWatchdog::Stamps::idle()
{
    busySince.store(0, std::memory_order_release);
    idleAt.store(clock->uptimeMilliseconds(), std::memory_order_release);
}

void HangWatchdog::markBusy()
{
    m_stamps->busy();
}

void HangWatchdog::markIdle()
{
    m_stamps->idle();
}

void HangWatchdog::run(std::weak_ptr<HangWatchdog> weak)
{
    pthread_setname_np(pthread_self(), threadName);
    const std::shared_ptr<HangWatchdog> self = weak.lock();
    if (!self || !self->m_running)
        return;
    self->check();
    for (std::uint64_t pass = 1;; ++pass) {
        if (pass % passesPerHeartbeat == 0)
            self->heartbeat();
        std::this_thread::sleep_for(passInterval);
        if (!self->m_running)
            return;
        self->check();
    }
}

void HangWatchdog::check()
{
    const std::uint64_t now = m_clock->uptimeMilliseconds();
    const bool foreground = m_state->withRecord([](const swc_state& record) { return record.foreground != 0; });
    if (!foreground) {
        bool wasOpen;
        {
            std::lock_guard lock(m_detectorMutex);
            wasOpen = m_detector.forgetInBackground(now);
        }
        if (wasOpen)
            m_state->withRecord([](swc_state& record) { record.hang_in_progress = 0; });
        return;
    }
    const std::uint64_t busySince = m_stamps->busySince.load(std::memory_order_acquire);
    const std::uint64_t idleAt = m_stamps->idleAt.load(std::memory_order_acquire);
    std::vector<HangDetector::Event> events;
    {
        std::lock_guard lock(m_detectorMutex);
        events = m_detector.observe(
            busySince ? std::optional(busySince) : std::nullopt, idleAt ? std::optional(idleAt) : std::nullopt, now);
    }
    for (const HangDetector::Event& event : events) {
        std::visit(Visitor {
                       [&](const HangDetector::Started& started) {
                           m_state->withRecord([&](swc_state& record) {
                               record.hang_in_progress = 1;
                               record.hang_started_uptime_ms = started.atMs;
                               record.hang_sample_count = 0;
                           });
                       },
                       [&](const HangDetector::SampleDue&) { sampleMainThread(); },
                       [&](const HangDetector::Ended& ended) {
                           HangRecord hang { ended.durationMs, {} };
                           m_state->withRecord([&](swc_state& record) {
                               const std::uint32_t count
                                   = std::min<std::uint32_t>(record.hang_sample_count, SWC_MAX_FRAMES);
                               hang.sample.assign(record.hang_sample, record.hang_sample + count);
                               record.hang_in_progress = 0;
                               record.hang_duration_ms = ended.durationMs;
                           });
                           if (m_onHang)
                               m_onHang(hang);
                       },
                       [&](const HangDetector::Forgotten&) {
                           m_state->withRecord([](swc_state& record) { record.hang_in_progress = 0; });
                       },
                   },
            event);
    }
}

void HangWatchdog::sampleMainThread()
{
    std::array<std::uint64_t, SWC_MAX_FRAMES> frames {};
    // A failed sample stores an empty one; the hang is still reported.
    const std::uint32_t count = swc_sample_thread(swc_main_thread(), frames.data(), SWC_MAX_FRAMES);
    m_state->withRecord([&](swc_state& record) { swc_state_set_hang_sample(&record, frames.data(), count); });
}

void HangWatchdog::heartbeat()
{
    const std::uint64_t wall = crashWallMilliseconds(m_clock->now());
    const std::uint64_t uptime = m_clock->uptimeMilliseconds();
    const std::uint64_t footprint = MemoryStats::footprintBytes();
    const std::uint64_t available = MemoryStats::availableBytes();
    m_state->withRecord([&](swc_state& record) {
        record.heartbeat_wall_ms = wall;
        record.heartbeat_uptime_ms = uptime;
        record.memory_available_bytes = available;
        record.memory_footprint_bytes = footprint;
        // The desktop has no thermal or low-power reading to give.
        record.thermal_state = 0;
        record.low_power_mode = 0;
    });
    m_state->flush();
    // Objects loaded or unloaded since the last pass get a fresh image table.
    swc_refresh_images_if_changed();
}

} // namespace SkerrowKit
