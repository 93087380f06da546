#pragma once

#include "skerrow_crash.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace SkerrowKit {

// A state record turned into values: the previous launch's, or a copy of the live one.
struct PreviousSessionState {
    QString appVersion;
    QString build;
    QString osVersion;
    QString installID;
    QString sessionID;
    QString lastScreen;
    std::uint64_t launchUptimeMs = 0;
    std::uint64_t heartbeatWallMs = 0;
    std::uint64_t heartbeatUptimeMs = 0;
    bool foreground = false;
    bool cleanExit = false;
    bool reportWritten = false;
    bool debuggerAttached = false;
    std::uint32_t memoryWarnings = 0;
    std::uint64_t lastMemoryWarningWallMs = 0;
    std::uint64_t memoryAvailableBytes = 0;
    std::uint64_t memoryFootprintBytes = 0;
    std::uint64_t physicalMemoryBytes = 0;
    std::int32_t thermalState = 0;
    bool lowPowerMode = false;
    float batteryLevel = 0;
    bool hangInProgress = false;
    std::uint64_t hangDurationMs = 0;
    std::vector<std::uint64_t> hangSample;
    bool exitCalled = false;
    std::vector<std::uint64_t> exitSample;

    PreviousSessionState() = default;
    explicit PreviousSessionState(const swc_state& record);

    bool operator==(const PreviousSessionState&) const = default;
};

// A fixed text slot up to its first NUL (at most `size` bytes), with invalid UTF-8 repaired.
QString crashSlotText(const char* slot, std::size_t size);

// Whether a crash file's 4-byte magic, read as text up to its first NUL, is `magic`.
bool crashMagicIs(const char* bytes, const char* magic);

} // namespace SkerrowKit
