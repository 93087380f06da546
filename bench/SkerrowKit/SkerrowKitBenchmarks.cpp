// How long a producer spends handing a command to the diagnostics worker. Every call of the
// facade on the GUI thread pays this, so it must stay short with several threads yielding at
// once, whether the worker keeps up (consumer running) or is stuck sending (consumer stalled:
// the budget fills and later costly commands are refused).
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_min_time=1
// "Time" is the mean per yield; p99_ns is the 99th percentile of single calls, averaged over
// the threads; refused is the share of commands the budget turned away.
#include "CommandChannel.h"
#include "TimedCalls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace SkerrowKit;

namespace {

std::unique_ptr<CommandChannel> channel;
std::jthread consumer;

SkerrowKit::Command readyEvent(std::int64_t durationMs)
{
    return Command::Track { QStringLiteral("app.ready"), { { QStringLiteral("duration_ms"), durationMs } }, QString(),
        QDateTime::fromMSecsSinceEpoch(1'704'067'200'000, Qt::UTC) };
}

void yieldCommands(benchmark::State& state, bool consumerRunning)
{
    if (state.thread_index() == 0) {
        channel = std::make_unique<CommandChannel>();
        if (consumerRunning)
            consumer = std::jthread([](std::stop_token stop) {
                while (channel->next(stop)) { }
            });
    }
    std::int64_t i = 0;
    timeCallsWithP99(
        state, [&] { return readyEvent(i++); }, [&](Command command) { channel->yield(std::move(command)); });
    if (state.thread_index() == 0) {
        if (consumerRunning) {
            consumer.request_stop();
            consumer.join();
        }
        const double refused = double(channel->takeDropped());
        state.counters["refused"] = refused / double(state.iterations() * state.threads());
        channel.reset();
    }
}

void BM_YieldConsumerRunning(benchmark::State& state)
{
    yieldCommands(state, true);
}

void BM_YieldConsumerStalled(benchmark::State& state)
{
    yieldCommands(state, false);
}

BENCHMARK(BM_YieldConsumerRunning)->UseManualTime()->Threads(1)->Threads(4)->Threads(8);
BENCHMARK(BM_YieldConsumerStalled)->UseManualTime()->Threads(1)->Threads(4)->Threads(8);

} // namespace

BENCHMARK_MAIN();
