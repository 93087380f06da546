// How long a producer spends handing a command to the diagnostics worker. Every call of the
// facade on the GUI thread pays this, so it must stay short with several threads yielding at
// once, whether the worker keeps up (consumer running) or is stuck sending (consumer stalled:
// the budget fills and later costly commands are refused).
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_min_time=1
// "Time" is the mean per yield; p99_ns is the 99th percentile of single calls, averaged over
// the threads; refused is the share of commands the budget turned away.
#include "CommandChannel.h"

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
    std::vector<std::int64_t> samples;
    samples.reserve(1 << 20);
    std::int64_t i = 0;
    for (auto _ : state) {
        Command command = readyEvent(i++);
        const auto start = std::chrono::steady_clock::now();
        channel->yield(std::move(command));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    }
    if (!samples.empty()) {
        const auto p99 = samples.begin() + std::ptrdiff_t(samples.size() * 99 / 100);
        std::nth_element(samples.begin(), p99, samples.end());
        state.counters["p99_ns"] = benchmark::Counter(double(*p99), benchmark::Counter::kAvgThreads);
    }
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
