#pragma once

#include "CrashMonitor.h"
#include "FrontState.h"
#include "HangWatchdog.h"
#include "SkerrowServices.h"

#include <memory>

namespace SkerrowKit {

// The front state's view of a running crash monitor, and the lifecycle and exit hooks' way
// into its mapped state.
class CrashCaptureMonitor final : public CaptureMonitor, public SessionStateMarks {
public:
    explicit CrashCaptureMonitor(std::unique_ptr<CrashMonitor> monitor);

    void writeLaunchState(const CaptureLaunchState& state) override;
    void installHandlers() override;
    void appendBreadcrumb(const Breadcrumb& breadcrumb) override;
    void setSessionID(const QString& id) override;
    void uninstall() override;

    void markForeground(std::uint64_t wallMs) override;
    void markBackground(std::uint64_t wallMs) override;
    void markCleanExit() override;
    void markMemoryWarning(std::uint64_t availableBytes, std::uint64_t footprintBytes, std::uint64_t wallMs) override;
    void recordExit() override;

    CrashMonitor& monitor() { return *m_monitor; }

private:
    std::unique_ptr<CrashMonitor> m_monitor;
};

// The front state's view of a running hang watchdog.
class CrashCaptureWatchdog final : public CaptureWatchdog {
public:
    explicit CrashCaptureWatchdog(std::shared_ptr<HangWatchdog> watchdog);
    void stop() override;
    HangWatchdog& watchdog() { return *m_watchdog; }

private:
    std::shared_ptr<HangWatchdog> m_watchdog;
};

// Real crash capture: the monitor maps its files under the configuration's folder, the watchdog
// watches the GUI thread. A monitor that cannot make its files answers null (capture stays off).
class CrashCaptureFactory final : public CaptureFactory {
public:
    // `product` names the program for the minidump writer ("skerrow" when empty).
    explicit CrashCaptureFactory(std::shared_ptr<const SkerrowClock> clock, QString product = {});

    std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration& configuration) override;
    std::shared_ptr<CaptureWatchdog> makeWatchdog(const std::shared_ptr<CaptureMonitor>& monitor, HangSettings settings,
        std::function<void(const HangRecord&)> onHang) override;

private:
    const std::shared_ptr<const SkerrowClock> m_clock;
    const QString m_product;
};

// What the facade and the worker read from the crash files: the previous launch's analysis,
// report and clean-up, and the running process's image table and memory figures.
class CrashFileReporting final : public CrashReporting, public PreviousLaunchAnalyzer {
public:
    LaunchAnalysis analyzePreviousLaunch(const QString& root, const LaunchContext& launch) override;
    std::optional<skerrow::v1::CrashReport> previousLaunchReport(const LaunchAnalysis& analysis, const QString& eventID,
        const QDateTime& now, const QString& bundlePath, std::int64_t maxMinidumpBytes) override;
    void discardPrevious(const QString& root, const LaunchAnalysis& analysis) override;
    std::optional<std::vector<skerrow::v1::BinaryImage>> images(
        const QString& directory, const QString& bundlePath) override;
    std::optional<LiveMemory> liveMemory(CaptureMonitor& monitor) override;
};

} // namespace SkerrowKit
