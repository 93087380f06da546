/*
 * Builds the crash report for the previous launch from a LaunchAnalysis. report picks the kind and
 * payload from the exit classification: a minidump for crashes, a sampled stack for hangs and exit
 * calls. It then adds breadcrumbs timed against the report time, and the context built from the
 * previous state record. Helpers saturate the record's unsigned values into the report's signed
 * fields and convert milliseconds to and from protobuf timestamps.
 */
#include "CrashReportBuilder.h"

#include "ProtoTimestamp.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace SkerrowKit {

namespace {

using skerrow::v1::CrashReport;

std::int64_t saturated(std::uint64_t value)
{
    // Example: 2^64-1 becomes 9223372036854775807 instead of a negative number.
    return std::int64_t(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

std::int32_t saturated32(std::uint32_t value)
{
    return std::int32_t(std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

google::protobuf::Timestamp timestampOfMs(std::uint64_t ms)
{
    google::protobuf::Timestamp stamp;
    // Example: 12345 ms gives 12 seconds and 345000000 nanos.
    stamp.set_seconds(std::int64_t(ms / 1000));
    stamp.set_nanos(std::int32_t(ms % 1000) * 1'000'000);
    return stamp;
}

// The report time in milliseconds since 1970, rounded; 0 when it does not fit.
std::int64_t millisecondsOf(const google::protobuf::Timestamp& stamp)
{
    std::int64_t ms = 0;
    // Any overflow, in the multiply or the add below, answers 0.
    if (__builtin_mul_overflow(stamp.seconds(), std::int64_t(1000), &ms))
        return 0;
    // Adds half a millisecond before dividing, so 1499999 nanos round to 1 ms and 1500000 nanos
    // round to 2 ms.
    const std::int64_t fraction = (std::int64_t(stamp.nanos()) + 500'000) / 1'000'000;
    if (__builtin_add_overflow(ms, fraction, &ms))
        return 0;
    return ms;
}

// Any value outside 0 to 3 reads as "unknown".
const char* thermalName(std::int32_t state)
{
    switch (state) {
    case 0:
        return "nominal";
    case 1:
        return "fair";
    case 2:
        return "serious";
    case 3:
        return "critical";
    default:
        return "unknown";
    }
}

std::int32_t imageIndex(const std::optional<ImageTable>& table, std::uint64_t address)
{
    if (!table)
        return -1;
    for (std::size_t i = 0; i < table->images.size(); ++i) {
        const LoadedImage& image = table->images[i];
        // Written as a difference so base plus size cannot wrap. The first image whose range
        // contains the address wins; example: base 0x1000 and size 0x200 cover 0x1000 through
        // 0x11FF.
        if (address >= image.baseAddress && address - image.baseAddress < image.size)
            return std::int32_t(i);
    }
    return -1;
}

// The images and one crashed thread named `name` from a sample; nothing for an empty sample.
void addSample(CrashReport& report, const LaunchAnalysis& launch, const std::vector<std::uint64_t>& sample,
    const char* name, const QString& bundlePath)
{
    if (sample.empty())
        return;
    // Images are added only alongside a non-empty sample. Each frame's image index is a position
    // in launch.images, or -1 when there is no table or no image contains the address.
    if (launch.images)
        for (skerrow::v1::BinaryImage& image : launch.images->proto(bundlePath))
            *report.add_images() = std::move(image);
    skerrow::v1::Thread* thread = report.add_threads();
    // The whole sample becomes a single thread at index 0, marked crashed.
    thread->set_index(0);
    thread->set_name(name);
    thread->set_crashed(true);
    for (const std::uint64_t address : sample) {
        skerrow::v1::StackFrame* frame = thread->add_frames();
        frame->set_address(address);
        frame->set_image_index(imageIndex(launch.images, address));
    }
}

void omit(CrashReport& report, skerrow::v1::MinidumpOmission reason, std::int64_t bytes)
{
    report.set_minidump_omitted(reason);
    // A negative size is reported as 0.
    report.set_minidump_bytes(std::uint64_t(std::max<std::int64_t>(bytes, 0)));
}

void attachMinidump(CrashReport& report, const CrashDump& dump, std::int64_t max)
{
    // The listed size is checked first, so an oversized dump is never opened.
    if (dump.byteCount > max)
        return omit(report, skerrow::v1::MINIDUMP_OMISSION_TOO_LARGE, dump.byteCount);
    QFile file(dump.url);
    if (!file.open(QIODevice::ReadOnly))
        return omit(report, skerrow::v1::MINIDUMP_OMISSION_UNREADABLE, dump.byteCount);
    // The file may have grown since it was listed: never read more than one byte past the limit.
    const QByteArray bytes = file.read(std::max<std::int64_t>(max, 0) + 1);
    // An empty read with an error counts as unreadable; an empty read without one counts as an
    // empty file.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return omit(report, skerrow::v1::MINIDUMP_OMISSION_UNREADABLE, dump.byteCount);
    if (bytes.isEmpty())
        return omit(report, skerrow::v1::MINIDUMP_OMISSION_EMPTY, 0);
    // The reported size is the larger of the current file size and the bytes read.
    if (bytes.size() > max)
        return omit(
            report, skerrow::v1::MINIDUMP_OMISSION_TOO_LARGE, std::max<std::int64_t>(file.size(), bytes.size()));
    report.set_minidump(bytes.toStdString());
}

} // namespace

skerrow::v1::CrashContext CrashReportBuilder::context(
    const PreviousSessionState& previous, const ExitAnalysis& analysis, const QDateTime& now)
{
    skerrow::v1::CrashContext context;
    context.set_last_screen(previous.lastScreen.toStdString());
    context.set_foreground(previous.foreground);
    // Uptime runs from launch to the last heartbeat; a heartbeat earlier than launch gives 0.
    context.set_uptime_ms(previous.heartbeatUptimeMs >= previous.launchUptimeMs
            ? saturated(previous.heartbeatUptimeMs - previous.launchUptimeMs)
            : 0);
    context.set_memory_available_bytes(saturated(previous.memoryAvailableBytes));
    context.set_memory_footprint_bytes(saturated(previous.memoryFootprintBytes));
    context.set_memory_warnings(saturated32(previous.memoryWarnings));
    // Only a warning at or before the last heartbeat counts; otherwise -1 marks no gap. Example:
    // heartbeat 50000 and warning 42000 give 8000.
    const bool warned
        = previous.lastMemoryWarningWallMs != 0 && previous.lastMemoryWarningWallMs <= previous.heartbeatWallMs;
    context.set_last_memory_warning_ms_before_exit(
        warned ? saturated(previous.heartbeatWallMs - previous.lastMemoryWarningWallMs) : -1);
    context.set_thermal_state(thermalName(previous.thermalState));
    context.set_low_power_mode(previous.lowPowerMode);
    context.set_battery_level(double(previous.batteryLevel));
    context.set_terminated_by_watchdog(analysis.classification == ExitClassification::hang);
    context.set_hang_duration_ms(saturated(previous.hangDurationMs));
    context.set_os_version_changed(analysis.osUpdated);
    context.set_app_version_changed(analysis.appUpdated);
    context.set_debugger_attached(previous.debuggerAttached);
    // An invalid now counts as 0, which makes the heartbeat gap below 0.
    const qint64 nowMs = now.isValid() ? now.toMSecsSinceEpoch() : 0;
    const std::uint64_t heartbeat = previous.heartbeatWallMs;
    // A gap is reported only when a heartbeat exists and is not later than now.
    context.set_ms_since_last_heartbeat(
        heartbeat != 0 && nowMs >= 0 && heartbeat <= std::uint64_t(nowMs) ? nowMs - std::int64_t(heartbeat) : 0);
    return context;
}

std::optional<skerrow::v1::CrashReport> CrashReportBuilder::report(const LaunchAnalysis& launch, const QString& eventID,
    const QDateTime& now, const QString& bundlePath, std::int64_t maxMinidumpBytes)
{
    const ExitAnalysis& analysis = launch.analysis;
    CrashReport report;
    report.set_event_id(eventID.toStdString());
    report.set_source(skerrow::v1::CRASH_SOURCE_EXIT_CLASSIFIER);
    report.set_previous_session_id(launch.previous ? launch.previous->sessionID.toStdString() : std::string());
    *report.mutable_time() = launch.previous ? timestampOfMs(launch.previous->heartbeatWallMs) : makeTimestamp(now);

    switch (analysis.classification) {
    case ExitClassification::clean:
    case ExitClassification::ignoredDebugger:
    case ExitClassification::ignoredOSUpdate:
    case ExitClassification::appUpdated:
    case ExitClassification::backgroundReclaim:
        return std::nullopt;
    case ExitClassification::crash: {
        // The dump the verdict carries; the analysis's own newest dump when it carries none.
        const std::optional<CrashDump>& dump = analysis.crash ? analysis.crash : launch.crash;
        // Classified as a crash but no dump on either side: no report.
        if (!dump)
            return std::nullopt;
        report.set_source(skerrow::v1::CRASH_SOURCE_HANDLER);
        *report.mutable_time() = makeTimestamp(dump->crashedAt);
        if (dump->kind == CrashDump::Kind::exception) {
            report.set_kind(skerrow::v1::CRASH_KIND_EXCEPTION);
            report.set_exception_type(dump->exceptionName.toStdString());
            report.set_exception_message(dump->exceptionReason.toStdString());
        } else {
            report.set_kind(skerrow::v1::CRASH_KIND_CRASH);
        }
        attachMinidump(report, *dump, maxMinidumpBytes);
        break;
    }
    case ExitClassification::oom:
        report.set_kind(skerrow::v1::CRASH_KIND_OOM);
        // analysis.foreground is set by the classifier only on its foreground-or-non-reclaim oom
        // path.
        report.set_exception_type(analysis.foreground ? "oom.foreground" : "oom.background");
        break;
    case ExitClassification::hang:
        report.set_kind(skerrow::v1::CRASH_KIND_HANG);
        // Hang and exit samples come from the previous record; without one the report has no
        // threads or images.
        if (launch.previous)
            addSample(report, launch, launch.previous->hangSample, "main", bundlePath);
        break;
    case ExitClassification::unexpectedExit:
        report.set_kind(skerrow::v1::CRASH_KIND_ABNORMAL_EXIT);
        report.set_exception_type("exit");
        if (launch.previous)
            addSample(report, launch, launch.previous->exitSample, "exit", bundlePath);
        break;
    case ExitClassification::abnormalExit:
        report.set_kind(skerrow::v1::CRASH_KIND_ABNORMAL_EXIT);
        break;
    }

    // Breadcrumbs are timed against the final report time, so for a crash they count back from the
    // dump time. A conversion failure gives 0, which makes every ms_before 0. Example: report at
    // 10000 and a breadcrumb at 7500 give 2500; a breadcrumb after the report gives 0.
    const std::int64_t reportMs = millisecondsOf(report.time());
    for (const Breadcrumb& breadcrumb : launch.breadcrumbs) {
        skerrow::v1::Breadcrumb* entry = report.add_breadcrumbs();
        entry->set_name(breadcrumb.name.toStdString());
        entry->set_screen(breadcrumb.screen.toStdString());
        entry->set_ms_before(reportMs >= 0 && breadcrumb.wallMs <= std::uint64_t(reportMs)
                ? reportMs - std::int64_t(breadcrumb.wallMs)
                : 0);
    }
    // The context is only added when a previous record was read.
    if (launch.previous)
        *report.mutable_context() = context(*launch.previous, analysis, now);
    return report;
}

} // namespace SkerrowKit
