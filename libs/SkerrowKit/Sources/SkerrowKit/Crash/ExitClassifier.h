#pragma once

#include "LaunchAnalysis.h"

#include <cstdint>
#include <optional>

namespace SkerrowKit {

// Decides how the previous process ended from its last state record and any minidump it left.
namespace ExitClassifier {
// A minidump always wins; without a state record the exit was clean. Then, first match:
// orderly exit or never stamped, debugger, app update, system update, a call to exit, a
// hang, a death in the foreground (or any death when background death is not reclaim),
// and last a death in the background.
ExitAnalysis analyze(const std::optional<PreviousSessionState>& previous, const std::optional<CrashDump>& crash,
    const LaunchContext& launch);

// A warning within 30 s of the last heartbeat (or after it), or less than 5 % of the
// memory available. The record's own physical memory counts first, `physicalMemory` when
// it has none.
bool memoryPressure(const PreviousSessionState& previous, std::uint64_t physicalMemory);
} // namespace ExitClassifier

} // namespace SkerrowKit
