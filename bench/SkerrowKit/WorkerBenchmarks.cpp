// The diagnostics worker: how many events per second it records through handle() (rules,
// allow-lists, counters, building and serializing the event, the journal's caps before and
// after each append, the append itself), with 1, 10 and 50 journal files in its queue folder.
// The caps look at every file on each run, so the folder's size is what this measures.
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_filter=WorkerRecord --benchmark_min_time=1
#include "EventQueue.h"
#include "FrontState.h"
#include "UUIDv7.h"
#include "Worker.h"

#include <QFutureInterface>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace SkerrowKit;

namespace {

// Events recorded into one worker before the folder is set up again, so that the journal
// stays far below its cap and no run measures a cap reset.
constexpr std::int64_t eventsPerWorker = 50'000;

// A network that is down: every call fails as retryable at once, so nothing leaves the journal.
struct OfflineTransport final : SkerrowTransport {
    template <typename R> static QFuture<TransportResult<R>> offline()
    {
        QFutureInterface<TransportResult<R>> ready;
        ready.reportStarted();
        ready.reportResult(TransportResult<R>(TransportFailure::retryable()));
        ready.reportFinished();
        return ready.future();
    }
    QFuture<TransportResult<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest&) override
    {
        return offline<skerrow::v1::TrackResponse>();
    }
    QFuture<TransportResult<skerrow::v1::ReportCrashResponse>> reportCrash(
        const skerrow::v1::ReportCrashRequest&) override
    {
        return offline<skerrow::v1::ReportCrashResponse>();
    }
    QFuture<TransportResult<skerrow::v1::GetConfigResponse>> getConfig(const skerrow::v1::GetConfigRequest&) override
    {
        return offline<skerrow::v1::GetConfigResponse>();
    }
    QFuture<TransportResult<skerrow::v1::StartFeedbackResponse>> startFeedback(
        const skerrow::v1::StartFeedbackRequest&) override
    {
        return offline<skerrow::v1::StartFeedbackResponse>();
    }
    QFuture<TransportResult<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest&) override
    {
        return offline<skerrow::v1::SubmitFeedbackResponse>();
    }
};

struct RecordingWorker {
    QTemporaryDir folder;
    std::shared_ptr<FrontState> front;
    std::unique_ptr<Worker> worker;

    explicit RecordingWorker(int files)
    {
        SkerrowConfiguration configuration;
        configuration.appID = "corvia";
        configuration.appVersion = "2.4";
        configuration.build = "311";
        configuration.directory = folder.path() + "/corvia";
        configuration.allowedEventNames = SkerrowConfiguration::defaultAllowedEventNames();
        configuration.allowedProperties = SkerrowConfiguration::commonProperties();
        configuration.installCrashHandlers = false;
        configuration.device = DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };

        // Earlier sessions of the last hours, each left with 200 unsent events.
        {
            EventQueue earlier(
                configuration.directory + "/queue", configuration.journalCapBytes, std::chrono::hours(24 * 14));
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (int i = 1; i < files; ++i) {
                const QString session = UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(now.addSecs(-60 * i)));
                ClientEnvelope envelope;
                envelope.sessionID = session;
                earlier.open(session, envelope);
                for (int event = 0; event < 200; ++event)
                    earlier.write(EventQueue::RecordKind::event, QByteArray(120, 'e'), false);
            }
        }

        front = FrontState::make(true, configuration.clock, nullptr);
        Worker::Setup setup;
        setup.device = *configuration.device;
        setup.configuration = std::move(configuration);
        setup.front = front;
        setup.transport = std::make_shared<OfflineTransport>();
        setup.consent = true;
        worker = std::make_unique<Worker>(std::move(setup));
        worker->handle(Command::Start {});
    }
};

void WorkerRecord(benchmark::State& state)
{
    const int files = int(state.range(0));
    std::unique_ptr<RecordingWorker> recording;
    std::int64_t recorded = 0;
    const Attributes attributes { { "screen", "editor" }, { "previous", "library" } };
    for (auto _ : state) {
        if (recorded % eventsPerWorker == 0) {
            state.PauseTiming();
            recording.reset();
            recording = std::make_unique<RecordingWorker>(files);
            state.ResumeTiming();
        }
        recording->worker->handle(
            Command::Track { "screen.view", attributes, "editor", QDateTime::currentDateTimeUtc() });
        ++recorded;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["files"] = files;
}
BENCHMARK(WorkerRecord)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
