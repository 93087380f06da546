#pragma once

#include "ActivityRing.h"
#include "ImageTable.h"
#include "MinidumpStore.h"
#include "PreviousSessionState.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace SkerrowKit {

// What the analysis of the previous launch is told about this one.
struct LaunchContext {
    QString appVersion;
    QString build;
    QString osVersion;
    std::uint64_t physicalMemory = 0;
    QDateTime now;
    bool reportBackgroundOOM = false;
    bool backgroundDeathIsReclaim = false;

    bool operator==(const LaunchContext&) const = default;
};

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

// The verdict on the previous exit. `crash` carries its dump, `oom` whether the process was in
// the foreground.
struct ExitAnalysis {
    ExitClassification classification = ExitClassification::clean;
    std::optional<CrashDump> crash;
    bool foreground = false;
    bool appUpdated = false;
    bool osUpdated = false;

    bool operator==(const ExitAnalysis&) const = default;
};

// What the previous launch left behind. A launch without consent, or before anything was
// analysed, is the default: a clean exit and nothing kept.
struct LaunchAnalysis {
    ExitAnalysis analysis;
    std::optional<PreviousSessionState> previous;
    std::optional<CrashDump> crash;
    std::optional<ImageTable> images;
    std::vector<Breadcrumb> breadcrumbs;
    // Every dump and config file the clean-up deletes.
    QStringList dumpFiles;

    ExitClassification classification() const { return analysis.classification; }
    // The session the previous process was in, when its state was read.
    std::optional<QString> previousSessionID() const
    {
        return previous ? std::optional<QString>(previous->sessionID) : std::nullopt;
    }
};

} // namespace SkerrowKit
