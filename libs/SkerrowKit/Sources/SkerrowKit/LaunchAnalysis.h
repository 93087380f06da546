#pragma once

#include <QString>

#include <optional>

namespace SkerrowKit {

// How the previous process ended, as the next launch judges it.
enum class ExitClassification {
    crash,
    oom,
    clean,
    ignoredDebugger,
    ignoredOSUpdate,
    appUpdated,
    hang,
    unexpectedExit,
    abnormalExit,
    backgroundReclaim
};

// What the previous launch left behind, as far as the worker reads it. A launch without
// consent, or before anything was analysed, is the default: a clean exit and nothing kept.
struct LaunchAnalysis {
    ExitClassification classification = ExitClassification::clean;
    // The session the previous process was in, when its state was read.
    std::optional<QString> previousSessionID;
};

} // namespace SkerrowKit
