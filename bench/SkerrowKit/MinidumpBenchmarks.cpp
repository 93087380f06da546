// What a crash costs at the crash and at the next launch.
//
// Run: build/bench/SkerrowKit/SkerrowKitCrashBenchmarks --benchmark_filter='Minidump|Analyze'
// - BM_MinidumpWrite: one dump of the calling thread (registers, stack, module list from the
//   image table, memory map) written to its file with its config, while 20 other threads run;
//   "bytes" is the size of the dump file. Only the crashing thread is written, so the other
//   threads cost nothing but their lines in the memory map.
// - BM_AnalyzePreviousLaunch: rotating the previous files, listing the dump folder and reading
//   the state, table and ring, then building the report, which reads a 16 MiB dump whole.
#include "BreakpadMonitor.h"
#include "CrashMonitor.h"
#include "CrashReportBuilder.h"
#include "MinidumpWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace SkerrowKit;

namespace {

void BM_MinidumpWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString dumps = QDir(dir.path()).filePath(QStringLiteral("crash/dumps"));
    CrashMonitor monitor(dir.path(), QStringLiteral("bench"), QStringLiteral("1 (1)"));
    // The image table the writer reads.
    monitor.installHandlers();
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&] {
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    auto handler = MinidumpWriter::factory()({ dumps, QStringLiteral("bench"), QStringLiteral("1 (1)") });
    auto* writer = static_cast<MinidumpWriter*>(handler.get());
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString id = writer ? writer->writeNow(SIGSEGV) : QString();
        state.PauseTiming();
        bytes = QFileInfo(QDir(dumps).filePath(id + QStringLiteral(".dmp"))).size();
        QFile::remove(QDir(dumps).filePath(id + QStringLiteral(".dmp")));
        QFile::remove(QDir(dumps).filePath(QStringLiteral("Config-") + id));
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
    handler.reset();
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    monitor.uninstall();
}
BENCHMARK(BM_MinidumpWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AnalyzePreviousLaunch(benchmark::State& state)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath(QStringLiteral("crash/dumps"));
    const QString dump = root.filePath(QStringLiteral("crash/dumps/big.dmp"));
    {
        QFile file(dump);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(16 * 1024 * 1024, 'm'));
    }
    const LaunchContext launch { QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("6.1"), 16ull << 30,
        QDateTime::currentDateTimeUtc(), false, false };
    std::size_t reported = 0;
    for (auto _ : state) {
        const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), launch);
        const auto report
            = CrashReportBuilder::report(analysis, QStringLiteral("id"), launch.now, QString(), 16 * 1024 * 1024);
        reported = report ? report->minidump().size() : 0;
        benchmark::DoNotOptimize(reported);
    }
    state.counters["minidump_bytes"] = double(reported);
}
BENCHMARK(BM_AnalyzePreviousLaunch)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
