/*
 * Adapts the crash monitor and hang watchdog to the front state's capture interfaces.
 * CrashCaptureFactory wraps a CrashMonitor in a CrashCaptureMonitor and turns file errors into a
 * null monitor. It gives a watchdog only to monitors it built itself, which it recognises by
 * dynamic_cast. CrashCaptureMonitor writes lifecycle marks into the mapped state record through
 * withRecord, flushing after background, clean exit and memory warnings. CrashFileReporting
 * forwards previous-launch work to CrashMonitor and CrashReportBuilder and reads live memory
 * figures from a running monitor's record.
 */
#include "CrashCaptureFactory.h"

#include "CrashReportBuilder.h"
#include "DiagnosticsFiles.h"
#include "MappedFile.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace SkerrowKit {

CrashCaptureMonitor::CrashCaptureMonitor(std::unique_ptr<CrashMonitor> monitor)
    : m_monitor(std::move(monitor))
{
}

void CrashCaptureMonitor::writeLaunchState(const CaptureLaunchState& state)
{
    // The loop below indexes this array by slot number, so it is only correct while
    // SWC_SLOT_APP_VERSION is 0 and the slots run in this order. The texts are converted before
    // withRecord so no conversion happens inside the record update.
    const QByteArray texts[] = { state.appVersion.toUtf8(), state.build.toUtf8(), state.osVersion.toUtf8(),
        state.installID.toUtf8(), state.sessionID.toUtf8(), state.lastScreen.toUtf8() };
    m_monitor->state().withRecord([&](swc_state& record) {
        for (std::uint32_t slot = SWC_SLOT_APP_VERSION; slot <= SWC_SLOT_LAST_SCREEN; ++slot)
            swc_state_set_text(&record, slot, texts[slot].constData());
        // At launch the heartbeat equals the launch time, so a record that never beats again
        // yields an uptime of 0 in the report.
        record.launch_wall_ms = record.heartbeat_wall_ms = state.launchWallMs;
        record.launch_uptime_ms = record.heartbeat_uptime_ms = state.launchUptimeMs;
        record.physical_memory_bytes = state.physicalMemoryBytes;
        record.foreground = state.foreground ? 1 : 0;
        // No battery level is measured on this platform.
        record.battery_level = -1.0f;
    });
}

void CrashCaptureMonitor::installHandlers()
{
    m_monitor->installHandlers();
}

void CrashCaptureMonitor::appendBreadcrumb(const Breadcrumb& breadcrumb)
{
    m_monitor->breadcrumbs().append(breadcrumb.name, breadcrumb.screen, breadcrumb.wallMs);
}

void CrashCaptureMonitor::setSessionID(const QString& id)
{
    const QByteArray text = id.toUtf8();
    m_monitor->state().withRecord(
        [&](swc_state& record) { swc_state_set_text(&record, SWC_SLOT_SESSION_ID, text.constData()); });
}

void CrashCaptureMonitor::uninstall()
{
    m_monitor->uninstall();
}

void CrashCaptureMonitor::markForeground(std::uint64_t wallMs)
{
    m_monitor->state().withRecord([&](swc_state& record) {
        record.foreground = 1;
        record.foreground_wall_ms = wallMs;
    });
}

void CrashCaptureMonitor::markBackground(std::uint64_t wallMs)
{
    m_monitor->state().withRecord([&](swc_state& record) {
        record.foreground = 0;
        record.background_wall_ms = wallMs;
    });
    // Flushed right away so the next launch sees the background mark even if this process ends
    // without another write.
    m_monitor->state().flush();
}

void CrashCaptureMonitor::markCleanExit()
{
    m_monitor->state().withRecord([](swc_state& record) { record.clean_exit = 1; });
    m_monitor->state().flush();
}

void CrashCaptureMonitor::markMemoryWarning(
    std::uint64_t availableBytes, std::uint64_t footprintBytes, std::uint64_t wallMs)
{
    m_monitor->state().withRecord([&](swc_state& record) {
        // Saturates instead of wrapping to 0, which would read as no warnings.
        if (record.memory_warnings < std::numeric_limits<std::uint32_t>::max())
            record.memory_warnings += 1;
        record.memory_pressure = 1;
        record.memory_available_bytes = availableBytes;
        record.memory_footprint_bytes = footprintBytes;
        record.last_memory_warning_wall_ms = wallMs;
    });
    m_monitor->state().flush();
}

void CrashCaptureMonitor::recordExit()
{
    m_monitor->state().recordExit();
}

CrashCaptureWatchdog::CrashCaptureWatchdog(std::shared_ptr<HangWatchdog> watchdog)
    : m_watchdog(std::move(watchdog))
{
}

void CrashCaptureWatchdog::stop()
{
    m_watchdog->stop();
}

CrashCaptureFactory::CrashCaptureFactory(std::shared_ptr<const SkerrowClock> clock, QString product)
    : m_clock(std::move(clock))
    , m_product(product.isEmpty() ? QStringLiteral("skerrow") : std::move(product))
{
}

std::shared_ptr<CaptureMonitor> CrashCaptureFactory::makeMonitor(const SkerrowConfiguration& configuration)
{
    // Example: appVersion "2.1" and build "340" give "2.1 (340)" as the writer's version.
    const QString version = configuration.appVersion + QStringLiteral(" (") + configuration.build + QLatin1Char(')');
    // Either file error answers null so capture stays off; any other exception propagates to the
    // caller.
    try {
        return std::make_shared<CrashCaptureMonitor>(
            std::make_unique<CrashMonitor>(configuration.directory, m_product, version));
    } catch (const DiagnosticsFiles::FileError&) {
        return nullptr;
    } catch (const MappedFile::MappedFileError&) {
        return nullptr;
    }
}

std::shared_ptr<CaptureWatchdog> CrashCaptureFactory::makeWatchdog(const std::shared_ptr<CaptureMonitor>& monitor,
    HangSettings settings, std::function<void(const HangRecord&)> onHang)
{
    // Only monitors made by this factory hold a CrashMonitor; any other CaptureMonitor gets no
    // watchdog.
    auto* crash = dynamic_cast<CrashCaptureMonitor*>(monitor.get());
    if (!crash)
        return nullptr;
    auto watchdog = HangWatchdog::make(
        m_clock, crash->monitor().sharedState(), settings.thresholdMs, settings.sampleMs, std::move(onHang));
    // Started before wrapping, so the returned watchdog is already running.
    watchdog->start();
    return std::make_shared<CrashCaptureWatchdog>(std::move(watchdog));
}

LaunchAnalysis CrashFileReporting::analyzePreviousLaunch(const QString& root, const LaunchContext& launch)
{
    return CrashMonitor::analyzePreviousLaunch(root, launch);
}

std::optional<skerrow::v1::CrashReport> CrashFileReporting::previousLaunchReport(const LaunchAnalysis& analysis,
    const QString& eventID, const QDateTime& now, const QString& bundlePath, std::int64_t maxMinidumpBytes)
{
    return CrashReportBuilder::report(analysis, eventID, now, bundlePath, maxMinidumpBytes);
}

void CrashFileReporting::discardPrevious(const QString& root, const LaunchAnalysis& analysis)
{
    CrashMonitor::discardPrevious(root, analysis);
}

std::optional<std::vector<skerrow::v1::BinaryImage>> CrashFileReporting::images(
    const QString& directory, const QString& bundlePath)
{
    const std::optional<ImageTable> table = ImageTable::read(QDir(directory).filePath(CrashMonitor::imagesFileName));
    // None when the image table file cannot be read.
    if (!table)
        return std::nullopt;
    return table->proto(bundlePath);
}

std::optional<CrashReporting::LiveMemory> CrashFileReporting::liveMemory(CaptureMonitor& monitor)
{
    auto* crash = dynamic_cast<CrashCaptureMonitor*>(&monitor);
    if (!crash)
        return std::nullopt;
    const PreviousSessionState live = crash->monitor().state().snapshot();
    // Clamps into the signed range: a record value of 2^64-1 becomes 9223372036854775807 rather
    // than a negative number.
    const auto signedBytes = [](std::uint64_t value) {
        return std::int64_t(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
    };
    return LiveMemory { signedBytes(live.memoryAvailableBytes), signedBytes(live.memoryFootprintBytes),
        std::int32_t(std::min<std::uint32_t>(live.memoryWarnings, std::numeric_limits<std::int32_t>::max())) };
}

} // namespace SkerrowKit
