#pragma once

#include "ActivityRing.h"
#include "CollectionPolicy.h"
#include "CommandChannel.h"
#include "DeviceInfo.h"
#include "HangRecord.h"
#include "RemoteConfig.h"
#include "SkerrowAccount.h"
#include "SkerrowClock.h"
#include "SkerrowConfiguration.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace SkerrowKit {

// What crash capture writes into the mapped state when it starts.
struct CaptureLaunchState {
    QString appVersion;
    QString build;
    QString osVersion;
    QString sessionID;
    QString installID;
    QString lastScreen;
    std::uint64_t launchWallMs = 0;
    std::uint64_t launchUptimeMs = 0;
    std::uint64_t physicalMemoryBytes = 0;
    bool foreground = true;
};

// A running crash monitor, as the front state sees it.
class CaptureMonitor {
public:
    virtual ~CaptureMonitor() = default;
    // Fills the mapped state (launch and heartbeat times alike, no battery reading).
    virtual void writeLaunchState(const CaptureLaunchState& state) = 0;
    virtual void installHandlers() = 0;
    virtual void appendBreadcrumb(const Breadcrumb& breadcrumb) = 0;
    virtual void setSessionID(const QString& id) = 0;
    // Releases the handlers and stops the mapped-state upkeep.
    virtual void uninstall() = 0;
};

// A running hang watchdog.
class CaptureWatchdog {
public:
    virtual ~CaptureWatchdog() = default;
    virtual void stop() = 0;
};

// Makes the crash monitor and the hang watchdog. Either may fail by answering null; a failed
// monitor leaves capture off.
class CaptureFactory {
public:
    struct HangSettings {
        std::uint64_t thresholdMs = 0;
        std::uint64_t sampleMs = 0;
    };
    virtual ~CaptureFactory() = default;
    virtual std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration& configuration) = 0;
    virtual std::shared_ptr<CaptureWatchdog> makeWatchdog(const std::shared_ptr<CaptureMonitor>& monitor,
        HangSettings settings, std::function<void(const HangRecord&)> onHang)
        = 0;
};

// The diagnostics a feedback report may carry, as decided by consent.
struct FeedbackDiagnostics {
    enum class Kind { shared, included, withheld };
    Kind kind = Kind::withheld;
    QString installID;
    QString sessionID;
    std::optional<SkerrowAccount> account;
    std::vector<Breadcrumb> breadcrumbs;
};

// The state every side of the diagnostics service reads synchronously, under one lock (the
// front lock). It is always taken first: other locks (the channel's, a capture file's) may be
// taken under it, never the other way round.
class FrontState : public std::enable_shared_from_this<FrontState> {
public:
    struct Values {
        bool consent = false;
        std::int64_t consentGeneration = 0;
        CollectionPolicy policy { SkerrowDistribution::appStore };
        std::shared_ptr<CaptureMonitor> monitor;
        std::shared_ptr<CaptureWatchdog> watchdog;
        QString currentScreen;
        QString previousScreen;
        bool foreground = true;
        QString sessionID;
        std::optional<SkerrowAccount> sessionAccount;
        std::optional<QString> installID;
        RemoteConfig config;
        bool disabled = false;
        std::int64_t droppedByKillSwitch = 0;
        ActivityRing activity;
        // activity.recorded when consent last turned on.
        std::int64_t sharingSince = 0;
        std::optional<SkerrowAccount> identifiedAccount;
    };

    static std::shared_ptr<FrontState> make(
        bool consent, std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CaptureFactory> captureFactory);

    // Runs `body` with the values under the front lock. Operations that take `Values&` expect
    // to be called from inside such a body.
    template <typename Body> decltype(auto) withValues(Body&& body)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Body>(body)(m_values);
    }

    // A real change moves the generation on; turning off tears capture down; turning on marks
    // where sharing began. The worker hears of it (even when nothing changed) through
    // `continuation`. Answers the generation after the call.
    std::int64_t changeConsent(bool on, CommandChannel* continuation);

    // Starts crash capture and the hang watchdog, unless consent is off, `generation` is stale,
    // capture already runs or the configuration does not want it. Front lock held.
    void startCapture(Values& values, const SkerrowConfiguration& configuration, const DeviceInfo& device,
        std::int64_t generation, std::shared_ptr<CommandChannel> continuation);

    void breadcrumb(const QString& name);
    void sessionChanged(const QString& id, std::optional<SkerrowAccount> account);

    // Shared: only the breadcrumbs recorded since sharing began. Consent off: everything when
    // the user chose to include it, else nothing. Front lock held.
    std::pair<FeedbackDiagnostics, std::int64_t> feedbackDiagnostics(const Values& values, bool including) const;

private:
    FrontState(bool consent, std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CaptureFactory> captureFactory);

    std::mutex m_mutex;
    Values m_values;
    const std::shared_ptr<const SkerrowClock> m_clock;
    const std::shared_ptr<CaptureFactory> m_captureFactory;
};

// Makes nothing: crash capture is not available yet.
class NoCaptureFactory final : public CaptureFactory {
public:
    std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration&) override { return nullptr; }
    std::shared_ptr<CaptureWatchdog> makeWatchdog(
        const std::shared_ptr<CaptureMonitor>&, HangSettings, std::function<void(const HangRecord&)>) override
    {
        return nullptr;
    }
};

} // namespace SkerrowKit
