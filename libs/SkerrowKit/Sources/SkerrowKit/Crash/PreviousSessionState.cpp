/*
 * Turns a fixed-layout swc_state record into a PreviousSessionState of Qt strings, numbers,
 * booleans and frame vectors. Text slots are read up to their first NUL but never past their fixed
 * size, so a slot with no terminator still gives a bounded string. crashMagicIs reads a 4-byte
 * magic the same way. Frame arrays are copied up to their stored count, clamped to SWC_MAX_FRAMES.
 */
#include "PreviousSessionState.h"

#include <algorithm>
#include <cstring>

namespace SkerrowKit {

QString crashSlotText(const char* slot, std::size_t size)
{
    // memchr is used rather than strlen so the scan stops at `size`: a 4-byte slot holding "SWST"
    // with no NUL gives length 4.
    const void* end = std::memchr(slot, '\0', size);
    const std::size_t length = end ? std::size_t(static_cast<const char*>(end) - slot) : size;
    // fromUtf8 replaces invalid sequences with U+FFFD rather than failing.
    return QString::fromUtf8(slot, qsizetype(length));
}

bool crashMagicIs(const char* bytes, const char* magic)
{
    // Magic bytes "SW\0\0" read as "SW", so they do not match "SWST".
    return crashSlotText(bytes, 4) == QLatin1String(magic);
}

namespace {

std::vector<std::uint64_t> sample(const std::uint64_t* frames, std::uint32_t count)
{
    // A count of 0 gives an empty vector, and a damaged count above SWC_MAX_FRAMES is cut to
    // SWC_MAX_FRAMES entries.
    return { frames, frames + std::min<std::uint32_t>(count, SWC_MAX_FRAMES) };
}

} // namespace

// Flag bytes become booleans by comparing with zero, so any nonzero value, such as 2, reads as
// true.
PreviousSessionState::PreviousSessionState(const swc_state& record)
    : appVersion(crashSlotText(record.app_version, SWC_TEXT_BYTES))
    , build(crashSlotText(record.build, SWC_TEXT_BYTES))
    , osVersion(crashSlotText(record.os_version, SWC_TEXT_BYTES))
    , installID(crashSlotText(record.install_id, SWC_TEXT_BYTES))
    , sessionID(crashSlotText(record.session_id, SWC_TEXT_BYTES))
    , lastScreen(crashSlotText(record.last_screen, SWC_TEXT_BYTES))
    , launchUptimeMs(record.launch_uptime_ms)
    , heartbeatWallMs(record.heartbeat_wall_ms)
    , heartbeatUptimeMs(record.heartbeat_uptime_ms)
    , foreground(record.foreground != 0)
    , cleanExit(record.clean_exit != 0)
    , reportWritten(record.report_written != 0)
    , debuggerAttached(record.debugger_attached != 0)
    , memoryWarnings(record.memory_warnings)
    , lastMemoryWarningWallMs(record.last_memory_warning_wall_ms)
    , memoryAvailableBytes(record.memory_available_bytes)
    , memoryFootprintBytes(record.memory_footprint_bytes)
    , physicalMemoryBytes(record.physical_memory_bytes)
    , thermalState(record.thermal_state)
    , lowPowerMode(record.low_power_mode != 0)
    , batteryLevel(record.battery_level)
    , hangInProgress(record.hang_in_progress != 0)
    , hangDurationMs(record.hang_duration_ms)
    , hangSample(sample(record.hang_sample, record.hang_sample_count))
    , exitCalled(record.exit_called != 0)
    , exitSample(sample(record.exit_sample, record.exit_sample_count))
{
}

} // namespace SkerrowKit
