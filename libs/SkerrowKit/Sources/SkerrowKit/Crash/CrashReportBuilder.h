#pragma once

#include "LaunchAnalysis.h"

#include "skerrow/v1/crash.pb.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace SkerrowKit {

// Turns the analysis of the previous launch into the report the ingest service receives.
namespace CrashReportBuilder {
// None for exits that are not reported (clean, debugger, updates, background reclaim). A
// crash carries its minidump when it is readable, not empty and at most `maxMinidumpBytes`;
// otherwise the reason and the size it had.
std::optional<skerrow::v1::CrashReport> report(const LaunchAnalysis& launch, const QString& eventID,
    const QDateTime& now, const QString& bundlePath, std::int64_t maxMinidumpBytes);

// The previous session's circumstances. Counters a damaged record holds beyond the signed
// range of their fields saturate at the largest value.
skerrow::v1::CrashContext context(
    const PreviousSessionState& previous, const ExitAnalysis& analysis, const QDateTime& now);
} // namespace CrashReportBuilder

} // namespace SkerrowKit
