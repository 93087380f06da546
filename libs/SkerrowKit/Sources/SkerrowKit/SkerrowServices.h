#pragma once

#include "CommandChannel.h"
#include "CrashReporting.h"
#include "FrontState.h"
#include "LaunchAnalysis.h"
#include "SkerrowClock.h"
#include "SkerrowConfiguration.h"
#include "SkerrowFeedback.h"
#include "SkerrowTransport.h"

#include "skerrow/v1/feedback.pb.h"

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The parts of the diagnostics service that crash capture and feedback delivery provide. The
// facade talks to them only through these interfaces; the defaults stand for a build without
// them: a previous launch that always ended cleanly, no session state to mark and feedback
// that is never stored.
namespace SkerrowKit {

// Judges how the previous process ended from what it left in the service's folder. Runs on the
// GUI thread during launch, and only while the user consents.
class PreviousLaunchAnalyzer {
public:
    virtual ~PreviousLaunchAnalyzer() = default;
    virtual LaunchAnalysis analyzePreviousLaunch(const QString& /*root*/, const LaunchContext&) { return {}; }
};

// The running session's mapped state as the lifecycle hooks and the exit hook change it. A crash
// monitor (CaptureMonitor) that keeps such a state implements this too; the facade reaches it
// through the front state's monitor. Each call takes the state's own lock; the ones marked
// "flushed" end with an asynchronous flush of the whole mapping.
class SessionStateMarks {
public:
    virtual ~SessionStateMarks() = default;
    // foreground = 1, then the time it came to the front.
    virtual void markForeground(std::uint64_t wallMs) = 0;
    // foreground = 0 and the time it left; flushed.
    virtual void markBackground(std::uint64_t wallMs) = 0;
    // The application is quitting in an orderly way; flushed.
    virtual void markCleanExit() = 0;
    // One more warning, pressure on, the two figures and its time; flushed.
    virtual void markMemoryWarning(std::uint64_t availableBytes, std::uint64_t footprintBytes, std::uint64_t wallMs)
        = 0;
    // The process is exiting through exit(); flushed. Called from the exit hook.
    virtual void recordExit() = 0;
};

// Stores feedback reports and delivers them. Every call returns at once; the work runs on the
// courier's own thread, and the futures finish when it is done. The service's own courier is
// OutboxFeedbackCourier; this default stores nothing.
class FeedbackCourier {
public:
    // What the facade builds the courier with.
    struct Setup {
        SkerrowConfiguration configuration;
        std::shared_ptr<SkerrowTransport> transport;
        std::shared_ptr<FrontState> front;
        std::shared_ptr<const SkerrowClock> clock;
        // Where the courier yields its drop events ("app.telemetry_dropped").
        std::shared_ptr<CommandChannel> events;
        // The outbox: its folder ("feedback" in the service's folder) and bounds.
        QString outboxDirectory;
        int maxReports = 20;
        std::int64_t maxBytes = std::int64_t(2) * 1024 * 1024 * 1024;
        std::int64_t chunkBytes = 0;
    };

    virtual ~FeedbackCourier() = default;

    // At launch: sweeps staging leftovers, withdraws shared diagnostics from stored reports when
    // consent is off, then drains respecting back-off.
    virtual void launch() { }
    // Starts a drain that respects back-off.
    virtual void deliver() { }
    // One drain pass; finishes when it is done.
    virtual QFuture<void> drain(bool /*respectingBackoff*/) { return ready(); }
    // Stops timers and passes; later calls do nothing.
    virtual QFuture<void> stop() { return ready(); }
    // Consent was withdrawn: shared diagnostics leave the stored reports.
    virtual void sharingWithdrawn() { }
    // Stages the attachments and commits the report to the outbox; never blocks the caller. The
    // future fails with SkerrowFeedback::Problem (outboxFull, saveFailed and attachment
    // problems) when nothing was committed.
    virtual QFuture<void> save(const skerrow::v1::SubmitFeedbackRequest& /*request*/,
        const std::vector<SkerrowFeedback::Attachment>& /*attachments*/, std::int64_t /*generation*/)
    {
        QPromise<void> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(SkerrowFeedback::Problem(SkerrowFeedback::Problem::saveFailed)));
        promise.finish();
        return promise.future();
    }

protected:
    static QFuture<void> ready()
    {
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }
};

// The pieces the facade is launched with. The crash pieces left empty are the real crash capture
// (the crash files under the service's folder and our minidump writer); a courier left empty is
// the service's own feedback courier.
struct SkerrowServices {
    std::shared_ptr<CaptureFactory> captureFactory;
    std::shared_ptr<CrashReporting> crashReporting;
    std::shared_ptr<PreviousLaunchAnalyzer> launchAnalyzer;
    std::function<std::shared_ptr<FeedbackCourier>(const FeedbackCourier::Setup&)> makeCourier;
    // False only for tests that take the commands from the channel themselves: no loop feeds
    // the worker.
    bool runLoop = true;
};

} // namespace SkerrowKit
