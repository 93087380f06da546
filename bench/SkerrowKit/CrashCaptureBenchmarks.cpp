// What crash capture costs the running program.
//
// Run: build/bench/SkerrowKit/SkerrowKitCrashBenchmarks --benchmark_min_time=1
// - BM_EventLoopIteration/hooks:0|1: one pass of the GUI thread's event loop (it is about to
//   block, wakes for a posted event and delivers it), without and with the hang watchdog's
//   stamps hooked in; items_per_second is loop iterations per second.
// - BM_SamplingPause: one stack sample of another, busy thread, from the signal to the walked
//   frames being back with the sampler; the sampled thread is interrupted for part of it.
// - BM_ImageTableRewrite: one rewrite of the loaded-image table; "objects" is how many loaded
//   objects it lists (the benchmark loads system libraries until there are at least 150).
#include "CrashMonitor.h"
#include "HangWatchdog.h"
#include "skerrow_crash.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace SkerrowKit;

namespace {

class Counter : public QObject {
public:
    std::uint64_t events = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++events;
        return true;
    }
};

void BM_EventLoopIteration(benchmark::State& state)
{
    QTemporaryDir dir;
    std::unique_ptr<CrashMonitor> monitor;
    std::shared_ptr<HangWatchdog> watchdog;
    if (state.range(0) == 1) {
        monitor = std::make_unique<CrashMonitor>(dir.path(), QStringLiteral("bench"), QStringLiteral("1 (1)"));
        monitor->state().withRecord([](swc_state& record) { record.foreground = 1; });
        watchdog = HangWatchdog::make(
            std::make_shared<SystemSkerrowClock>(), monitor->sharedState(), 250, 2000, [](const HangRecord&) {});
        watchdog->start();
    }
    Counter counter;
    for (auto _ : state) {
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (watchdog)
        watchdog->stop();
    state.SetItemsProcessed(std::int64_t(counter.events));
}
BENCHMARK(BM_EventLoopIteration)->ArgName("hooks")->Arg(0)->Arg(1);

std::atomic<bool> g_spin { true };

void BM_SamplingPause(benchmark::State& state)
{
    std::atomic<pid_t> tid { 0 };
    g_spin = true;
    std::thread busy([&] {
        swc_record_thread_stack();
        tid = pid_t(::syscall(SYS_gettid));
        volatile std::uint64_t work = 0;
        while (g_spin.load(std::memory_order_relaxed))
            work = work + 1;
        swc_forget_thread_stack();
    });
    while (tid == 0)
        std::this_thread::yield();
    std::uint64_t frames[SWC_MAX_FRAMES];
    std::uint64_t failed = 0;
    for (auto _ : state) {
        if (swc_sample_thread(tid, frames, SWC_MAX_FRAMES) == 0)
            ++failed;
    }
    g_spin = false;
    busy.join();
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_SamplingPause)->UseRealTime();

int countObjects()
{
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* context) { return ++*static_cast<int*>(context), 0; }, &count);
    return count;
}

void BM_ImageTableRewrite(benchmark::State& state)
{
    // Large system libraries with many dependencies of their own bring a typical desktop
    // program's count of loaded objects.
    const QDir libraries(QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    for (const QString& name : libraries.entryList(
             { QStringLiteral("libopencv_*.so.406"), QStringLiteral("libav*.so.*[0-9]") }, QDir::Files)) {
        if (countObjects() >= 150)
            break;
        dlopen(QFile::encodeName(libraries.filePath(name)).constData(), RTLD_LAZY | RTLD_LOCAL);
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("images.swimg")));
    const swc_options options { path.constData() };
    swc_install(&options);
    for (auto _ : state)
        swc_refresh_images();
    swc_uninstall();
    state.counters["objects"] = countObjects();
}
BENCHMARK(BM_ImageTableRewrite);

} // namespace
