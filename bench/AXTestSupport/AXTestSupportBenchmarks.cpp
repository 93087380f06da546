// One coverage flush against the size of the counter buffer. This executable defines the
// profile runtime's four entry points itself, so the flush's own work (allocating the buffer,
// having it filled, writing it and the marker) is measured at chosen sizes without an
// instrumented build; the real runtime fills the buffer from its counters instead of memset.
#include "UITestCoverageProfile.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace {
uint64_t bufferSize = 0;
}

extern "C" {
void __llvm_profile_set_filename(const char*)
{
}
int __llvm_profile_dump(void)
{
    return 0;
}
uint64_t __llvm_profile_get_size_for_buffer(void)
{
    return bufferSize;
}
int __llvm_profile_write_buffer(char* buffer)
{
    std::memset(buffer, 0x5a, bufferSize);
    return 0;
}
}

namespace {

void flushAgainstBufferSize(benchmark::State& state)
{
    bufferSize = uint64_t(state.range(0));
    QTemporaryDir folder;
    const QString profileFile = folder.filePath(QStringLiteral("profiles/%m-%p.profraw"));
    for (auto _ : state) {
        if (!AXTestSupport::UITestCoverageProfile::writeFile(profileFile))
            state.SkipWithError("flush failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(flushAgainstBufferSize)->RangeMultiplier(8)->Range(64 << 10, 64 << 20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The flush logs a line per call at info level; the benchmark measures the work, not the log.
    QLoggingCategory::setFilterRules(QStringLiteral("dev.trevik.fendrel.ax-coverage.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
