// The diagnostics journal: how many events per second the worker can append (each one record
// written with one write call, no flush), and what draining a full 24 MiB backlog of one session
// file costs, one batch of 100 events at a time, with retirement after each batch.
//
// Run: build/bench/SkerrowKit/SkerrowKitBenchmarks --benchmark_filter=Journal --benchmark_min_time=1
// bytes_read is what the journal read from disk for one drain; read_ratio that divided by the
// backlog's size (1.0: every byte read once). Most of the wall time is the flush of the side file
// that each retirement replaces; the CPU time is the journal's own work.
#include "EventQueue.h"
#include "UUIDv7.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace SkerrowKit;

namespace {

constexpr std::int64_t backlogBytes = 24 * 1024 * 1024;

ClientEnvelope benchEnvelope(const QString& session)
{
    ClientEnvelope envelope;
    envelope.appVersion = "2.4";
    envelope.build = "311";
    envelope.installID = "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f";
    envelope.sessionID = session;
    return envelope;
}

QString newSession()
{
    return UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(QDateTime::currentDateTimeUtc()));
}

void JournalAppend(benchmark::State& state)
{
    QTemporaryDir folder;
    EventQueue queue(folder.path() + "/queue", backlogBytes, std::chrono::hours(24), {});
    const QByteArray payload(qsizetype(state.range(0)), 'e');
    std::int64_t written = 0;
    for (auto _ : state) {
        if (written % 100'000 == 0) {
            state.PauseTiming();
            queue.clearAll();
            const QString session = newSession();
            queue.open(session, benchEnvelope(session));
            state.ResumeTiming();
        }
        queue.write(EventQueue::RecordKind::event, payload, false);
        ++written;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (state.range(0) + 5));
}
BENCHMARK(JournalAppend)->Arg(200)->Arg(4096);

void JournalDrainBacklog(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray payload(qsizetype(state.range(0)), 'e');
    double bytesRead = 0;
    double fileBytes = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EventQueue queue(folder.path() + "/queue", backlogBytes * 2, std::chrono::hours(24), {});
        queue.clearAll();
        const QString backlog = newSession();
        queue.open(backlog, benchEnvelope(backlog));
        const std::int64_t count = backlogBytes / (state.range(0) + 5);
        for (std::int64_t i = 0; i < count; ++i)
            queue.write(EventQueue::RecordKind::event, payload, false);
        const double size = double(queue.totalBytes());
        // Delivery meets the backlog in a closed file, as after a launch.
        const QString next = newSession();
        queue.open(next, benchEnvelope(next));
        const std::uint64_t before = queue.bytesRead();
        state.ResumeTiming();

        while (auto batch = queue.nextBatch(100, 10)) {
            queue.retire(*batch);
            ++batches;
        }

        state.PauseTiming();
        bytesRead += double(queue.bytesRead() - before);
        fileBytes += size;
        state.ResumeTiming();
    }
    state.counters["bytes_read"] = bytesRead / double(state.iterations());
    state.counters["read_ratio"] = bytesRead / fileBytes;
    state.counters["batches"] = double(batches) / double(state.iterations());
}
BENCHMARK(JournalDrainBacklog)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
