// Test-trace costs: what emitting costs a traced thread while seven others emit too (the output
// discards, so the bounded queue drops the oldest lines as it would behind a slow terminal), what
// a disabled trace costs, and how many lines per second the per-line open/append/close of the
// trace file sustains.
#include "BufferedTraceSink.h"
#include "TestTrace.h"
#include "TraceOutputs.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Observability;

namespace {

const QString sampleLine = QStringLiteral(
    "[TestTrace] component=feedback.media id=Screen Recording 2026-03-03.mov elapsed=12.003s stage=transcode "
    "frames=1800 size=48213044");

BufferedTraceSink& sharedSink()
{
    static BufferedTraceSink sink(
        QStringLiteral("bench.trace"), 64, [](const QByteArray& line) { benchmark::DoNotOptimize(line.size()); });
    return sink;
}

// Reports the 99th percentile of single emits, per thread, averaged over the threads.
void emitUnderContention(benchmark::State& state)
{
    BufferedTraceSink& sink = sharedSink();
    std::vector<double> nanoseconds;
    nanoseconds.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sink.emitLine(sampleLine);
        const auto stop = std::chrono::steady_clock::now();
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    if (nanoseconds.empty())
        return;
    auto p99 = nanoseconds.begin() + qsizetype(nanoseconds.size() * 0.99);
    std::nth_element(nanoseconds.begin(), p99, nanoseconds.end());
    state.counters["p99_ns"] = benchmark::Counter(*p99, benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0)
        sink.waitForDrained();
}
BENCHMARK(emitUnderContention)->Threads(1)->Threads(8)->UseRealTime();

void disabledTraceEvent(benchmark::State& state)
{
    const TestTrace trace(QStringLiteral("feedback.media"), QStringLiteral("clip.mov"), false);
    for (auto _ : state)
        trace.event(QStringLiteral("transcode"), [] { return sampleLine; });
}
BENCHMARK(disabledTraceEvent);

void artifactFileLines(benchmark::State& state)
{
    QTemporaryDir folder;
    const auto write = TraceOutputs::artifactFile(folder.path());
    const QByteArray line = sampleLine.toUtf8();
    for (auto _ : state)
        write(line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(artifactFileLines);

} // namespace

BENCHMARK_MAIN();
