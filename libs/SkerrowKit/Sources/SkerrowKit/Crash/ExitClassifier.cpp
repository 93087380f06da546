/*
 * Decides how the previous launch ended from its saved state, any crash dump found and this
 * launch's context. analyze checks in a fixed order, so earlier verdicts win: a dump, then a
 * missing or clean record, a debugger, an app update, an OS update, an exit call, a hang, and
 * finally memory pressure weighed against foreground state.
 */
#include "ExitClassifier.h"

namespace SkerrowKit {

namespace {

// A warning within 30 seconds before the last heartbeat counts as memory pressure.
constexpr std::uint64_t warningWindowMs = 30000;

} // namespace

bool ExitClassifier::memoryPressure(const PreviousSessionState& previous, std::uint64_t physicalMemory)
{
    if (previous.memoryWarnings > 0 && previous.lastMemoryWarningWallMs != 0) {
        const std::uint64_t warning = previous.lastMemoryWarningWallMs;
        const std::uint64_t heartbeat = previous.heartbeatWallMs;
        // Written as a difference so that no sum can wrap.
        if (warning >= heartbeat || heartbeat - warning <= warningWindowMs)
            return true;
    }
    // Falls back to this launch's physical memory when the record has none. Example: 8 GiB
    // physical with 300 MiB available is pressure, since 5% is about 410 MiB.
    const std::uint64_t physical = previous.physicalMemoryBytes != 0 ? previous.physicalMemoryBytes : physicalMemory;
    return physical != 0 && previous.memoryAvailableBytes != 0
        && double(physical) * 0.05 > double(previous.memoryAvailableBytes);
}

ExitAnalysis ExitClassifier::analyze(const std::optional<PreviousSessionState>& previous,
    const std::optional<CrashDump>& crash, const LaunchContext& launch)
{
    ExitAnalysis result;
    if (previous) {
        // Both update flags are set before any verdict, so every returned classification carries
        // them.
        result.appUpdated = previous->appVersion != launch.appVersion || previous->build != launch.build;
        result.osUpdated = previous->osVersion != launch.osVersion;
    }
    const auto classify = [&](ExitClassification classification) {
        result.classification = classification;
        return result;
    };
    if (crash) {
        result.crash = crash;
        return classify(ExitClassification::crash);
    }
    if (!previous)
        return classify(ExitClassification::clean);
    // A record with no heartbeat time counts as clean too, and still reads as appUpdated when the
    // versions differ.
    if (previous->cleanExit || previous->heartbeatWallMs == 0)
        return classify(result.appUpdated ? ExitClassification::appUpdated : ExitClassification::clean);
    if (previous->debuggerAttached)
        return classify(ExitClassification::ignoredDebugger);
    if (result.appUpdated)
        return classify(ExitClassification::appUpdated);
    if (result.osUpdated)
        return classify(ExitClassification::ignoredOSUpdate);
    if (previous->exitCalled)
        return classify(ExitClassification::unexpectedExit);
    if (previous->hangInProgress)
        return classify(ExitClassification::hang);
    const bool pressure = memoryPressure(*previous, launch.physicalMemory);
    // A background death is judged like a foreground one only when the launch says background
    // deaths are not reclaims.
    if (previous->foreground || !launch.backgroundDeathIsReclaim) {
        if (!pressure)
            return classify(ExitClassification::abnormalExit);
        result.foreground = previous->foreground;
        return classify(ExitClassification::oom);
    }
    // Otherwise a background death is oom only when reportBackgroundOOM is set and there was
    // pressure.
    if (launch.reportBackgroundOOM && pressure)
        return classify(ExitClassification::oom);
    return classify(ExitClassification::backgroundReclaim);
}

} // namespace SkerrowKit
