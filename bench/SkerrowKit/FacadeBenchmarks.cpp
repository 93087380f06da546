// What one `track` costs the thread that calls it, with one to eight threads tracking at once:
// a short read of the front state and one yield into the channel. "Running": the service's
// loop hands every command to a real worker, which journals it; "stalled": nothing takes the
// commands, so the budget fills and later events are refused.
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_filter=Track --benchmark_min_time=1
// "Time" is the mean per call; p99_ns the 99th percentile of single calls, averaged over the
// threads; refused the share of events the budget turned away.
#include "Skerrow.h"
#include "TimedCalls.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace SkerrowKit;

namespace {

class NoTransport final : public SkerrowTransport {
public:
    template <typename R> static QFuture<TransportResult<R>> refused()
    {
        QPromise<TransportResult<R>> promise;
        promise.start();
        promise.addResult(TransportResult<R>(TransportFailure::retryable()));
        promise.finish();
        return promise.future();
    }
    QFuture<TransportResult<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest&) override
    {
        return refused<skerrow::v1::TrackResponse>();
    }
    QFuture<TransportResult<skerrow::v1::ReportCrashResponse>> reportCrash(
        const skerrow::v1::ReportCrashRequest&) override
    {
        return refused<skerrow::v1::ReportCrashResponse>();
    }
    QFuture<TransportResult<skerrow::v1::GetConfigResponse>> getConfig(const skerrow::v1::GetConfigRequest&) override
    {
        return refused<skerrow::v1::GetConfigResponse>();
    }
    QFuture<TransportResult<skerrow::v1::StartFeedbackResponse>> startFeedback(
        const skerrow::v1::StartFeedbackRequest&) override
    {
        return refused<skerrow::v1::StartFeedbackResponse>();
    }
    QFuture<TransportResult<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest&) override
    {
        return refused<skerrow::v1::SubmitFeedbackResponse>();
    }
};

std::unique_ptr<QTemporaryDir> folder;
std::shared_ptr<Skerrow> service;

void launchService(bool consumerRunning)
{
    folder = std::make_unique<QTemporaryDir>();
    SkerrowConfiguration configuration;
    configuration.appID = "corvia";
    configuration.appVersion = "1.0";
    configuration.build = "1";
    configuration.directory = folder->path() + "/corvia";
    configuration.allowedEventNames = SkerrowConfiguration::defaultAllowedEventNames();
    configuration.allowedProperties = SkerrowConfiguration::commonProperties();
    configuration.installCrashHandlers = false;
    configuration.transport = std::make_shared<NoTransport>();
    configuration.device = DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
    SkerrowServices services;
    services.runLoop = consumerRunning;
    service = Skerrow::launch(configuration, true, services);
}

void stopService()
{
    QFuture<void> done = service->shutdown();
    // Without a loop nobody takes the shutdown command: take everything so it resumes.
    while (!done.isFinished())
        while (service->channel()->tryNext()) { }
    service.reset();
    folder.reset();
}

void trackFromThreads(benchmark::State& state, bool consumerRunning)
{
    if (state.thread_index() == 0)
        launchService(consumerRunning);
    const Attributes attributes { { QStringLiteral("duration_ms"), std::int64_t(12) } };
    timeCallsWithP99(
        state, [] { return 0; }, [&](int) { service->track(QStringLiteral("app.ready"), attributes); });
    if (state.thread_index() == 0) {
        const double refused = double(service->channel()->budget().dropped);
        state.counters["refused"] = refused / double(state.iterations() * state.threads());
        stopService();
    }
}

void BM_TrackConsumerRunning(benchmark::State& state)
{
    trackFromThreads(state, true);
}

void BM_TrackConsumerStalled(benchmark::State& state)
{
    trackFromThreads(state, false);
}

BENCHMARK(BM_TrackConsumerRunning)->UseManualTime()->ThreadRange(1, 8);
BENCHMARK(BM_TrackConsumerStalled)->UseManualTime()->ThreadRange(1, 8);

} // namespace
