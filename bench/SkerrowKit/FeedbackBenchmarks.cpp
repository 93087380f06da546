// Feedback attachments: the CRC-32C every copy computes, and staging a 1 GiB attachment into the
// outbox by streaming (one 1 MiB buffer, then fsync) and by clone.
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_filter=Feedback
// bytes_per_second of the CRC is its throughput on data in cache. For staging, "Time" is one
// whole copy of 1 GiB (the source stays in the page cache, so this is the write side);
// peak_rss_growth is how far the process's peak resident memory rose above its size before
// the copy (the buffer and nothing proportional to the file); cloned is 1 when the file system
// shared blocks (btrfs, xfs) and 0 when the clone fell back to streaming. Copies are made in
// the temporary folder, or in FEEDBACK_BENCH_DIR when set (point it at btrfs or xfs to measure
// real clones).
#include "CRC32C.h"
#include "FeedbackFileCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace SkerrowKit;
using namespace ResidentMemory;

namespace {

constexpr std::int64_t stagedBytes = 1'073'741'824;

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

void FeedbackCRC32C(benchmark::State& state)
{
    const QByteArray bytes = randomBytes(qsizetype(state.range(0)), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32C::checksum(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FeedbackCRC32C)->Arg(4096)->Arg(1 << 20);

QString benchFolder()
{
    const char* chosen = std::getenv("FEEDBACK_BENCH_DIR");
    return chosen ? QString::fromLocal8Bit(chosen) : QDir::tempPath();
}

bool fileSystemClones(const QString& folder)
{
    const QByteArray from = QFile::encodeName(folder + "/clone-probe-from");
    const QByteArray to = QFile::encodeName(folder + "/clone-probe-to");
    const int source = ::open(from.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int destination = ::open(to.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool cloned = source >= 0 && destination >= 0 && ::write(source, "probe", 5) == 5
        && ::ioctl(destination, FICLONE, source) == 0;
    ::close(source);
    ::close(destination);
    ::unlink(from.constData());
    ::unlink(to.constData());
    return cloned;
}

void FeedbackStaging1GiB(benchmark::State& state, FeedbackFileCopy::Cloning cloning)
{
    QTemporaryDir folder(benchFolder() + "/feedback-bench-XXXXXX");
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // 1 GiB of incompressible bytes, written once: 1 MiB of random bytes with each copy's first
    // eight bytes changed, so no block repeats.
    const QString source = folder.filePath("source.png");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk = randomBytes(FeedbackFileCopy::bufferBytes, 2);
        for (std::int64_t i = 0; i < stagedBytes / FeedbackFileCopy::bufferBytes; ++i) {
            std::memcpy(chunk.data(), &i, sizeof i);
            file.write(chunk);
        }
    }
    const QString destination = folder.filePath("0.png");
    std::int64_t peakGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(destination);
        resetPeakResidentSize();
        const std::int64_t before = statusBytes("VmRSS");
        state.ResumeTiming();
        const auto result = FeedbackFileCopy::copy(QUrl::fromLocalFile(source), destination, stagedBytes, cloning);
        benchmark::DoNotOptimize(result.crc32c);
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, statusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * stagedBytes);
    state.counters["peak_rss_growth"]
        = benchmark::Counter(double(peakGrowth), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.counters["cloned"] = cloning == FeedbackFileCopy::Cloning::attempt && fileSystemClones(folder.path()) ? 1 : 0;
}
BENCHMARK_CAPTURE(FeedbackStaging1GiB, streaming, FeedbackFileCopy::Cloning::never)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(FeedbackStaging1GiB, clone, FeedbackFileCopy::Cloning::attempt)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
