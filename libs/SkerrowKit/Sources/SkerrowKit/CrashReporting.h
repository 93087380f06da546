#pragma once

#include "FrontState.h"
#include "LaunchAnalysis.h"

#include "skerrow/v1/crash.pb.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace SkerrowKit {

// What the worker asks of crash capture: the previous launch's report and its clean-up, the
// image table of the running process and a live copy of its memory figures for a hang report.
// The default answers are those of a process without crash capture: no report, nothing to
// delete, no images, no figures.
class CrashReporting {
public:
    // The memory figures of the running session's mapped state.
    struct LiveMemory {
        std::int64_t availableBytes = 0;
        std::int64_t footprintBytes = 0;
        std::int32_t warnings = 0;
    };

    virtual ~CrashReporting() = default;

    // The report of the previous launch, none when it ended in a way that is not reported.
    virtual std::optional<skerrow::v1::CrashReport> previousLaunchReport(const LaunchAnalysis&,
        const QString& /*eventID*/, const QDateTime& /*now*/, const QString& /*bundlePath*/,
        std::int64_t /*maxMinidumpBytes*/)
    {
        return std::nullopt;
    }

    // Deletes what the analysis of the previous launch rotated or listed in `root`.
    virtual void discardPrevious(const QString& /*root*/, const LaunchAnalysis&) { }

    // The running process's images from the image table in `directory`, in table order; none
    // when the table is missing or damaged.
    virtual std::optional<std::vector<skerrow::v1::BinaryImage>> images(
        const QString& /*directory*/, const QString& /*bundlePath*/)
    {
        return std::nullopt;
    }

    // The figures of `monitor`'s live mapped state, copied under its lock.
    virtual std::optional<LiveMemory> liveMemory(CaptureMonitor& /*monitor*/) { return std::nullopt; }
};

} // namespace SkerrowKit
