#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

// Runs the benchmark loop timing `call` alone (manual time) and reports the 99th percentile of
// the first million calls as "p99_ns", averaged over the threads. `prepare` runs before each
// call, outside the timed part.
template <typename Prepare, typename Call>
void timeCallsWithP99(benchmark::State& state, Prepare&& prepare, Call&& call)
{
    std::vector<std::int64_t> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        auto argument = prepare();
        const auto start = std::chrono::steady_clock::now();
        call(std::move(argument));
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
}
