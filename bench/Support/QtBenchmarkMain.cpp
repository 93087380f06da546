// The entry point of benchmarks that need Qt's event loop: queued calls, futures and the
// main-thread hop all need an application object to exist before the first benchmark runs.
// Built twice: with CORVIA_BENCHMARK_WIDGETS for benchmarks that paint widgets.
#ifdef CORVIA_BENCHMARK_WIDGETS
#include <QApplication>
using BenchmarkApplication = QApplication;
#else
#include <QCoreApplication>
using BenchmarkApplication = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    BenchmarkApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
