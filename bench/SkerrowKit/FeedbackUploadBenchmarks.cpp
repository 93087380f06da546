// Feedback attachment uploads in 8 MiB chunks over loopback HTTP, through the courier and the
// service's own uploader, to the resumable upload service of the tests (Python's http.server,
// writing what it receives to a temporary folder).
//
// Run: build/bench/SkerrowKit/SkerrowKitUploadBenchmarks
// FeedbackUpload: "Time" is one delivery of a report with one 256 MiB attachment (the copy into
// the outbox is not timed); bytes_per_second is the upload rate, which includes the Python
// service's own work; peak_rss_growth is how far this process's peak resident memory rose
// during the delivery (a chunk or two in flight, nothing proportional to the attachment).
// FeedbackResume: a delivery stopped after three chunks is taken up by a new courier, as after
// a restart: probes and chunks_repeated count what the resume cost (one probe, at most one
// chunk sent again).
#include "FeedbackOutbox.h"
#include "FrontState.h"
#include "OutboxFeedbackCourier.h"
#include "SkerrowClock.h"
#include "URLSessionFeedbackUploader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <string>

using namespace SkerrowKit;
using namespace ResidentMemory;
namespace v1 = skerrow::v1;

namespace {

// Each courier sends the attachment in 8 MiB chunks, so the 256 MiB upload takes 32 puts and the
// 64 MiB resume case takes 8.
constexpr std::int64_t chunkBytes = 8'388'608;

// Polls every millisecond instead of blocking on the future, and runs no event loop meanwhile, so
// a timed wait can read up to about 1 ms long.
template <typename T> void wait(const QFuture<T>& future)
{
    while (!future.isFinished())
        QThread::msleep(1);
}

// The ingest service: hands out the one address and accepts every report.
class OneAddressTransport final : public SkerrowTransport {
public:
    // Set before each report is queued; startFeedback hands this one URL out, so each iteration's
    // attachment goes to its own upload path.
    QString address;

    // Only startFeedback and submitFeedback succeed; every other call returns a finished retryable
    // failure.
    QFuture<TransportResult<v1::TrackResponse>> track(const v1::TrackRequest&) override
    {
        return failed<v1::TrackResponse>();
    }
    QFuture<TransportResult<v1::ReportCrashResponse>> reportCrash(const v1::ReportCrashRequest&) override
    {
        return failed<v1::ReportCrashResponse>();
    }
    QFuture<TransportResult<v1::GetConfigResponse>> getConfig(const v1::GetConfigRequest&) override
    {
        return failed<v1::GetConfigResponse>();
    }
    QFuture<TransportResult<v1::StartFeedbackResponse>> startFeedback(const v1::StartFeedbackRequest&) override
    {
        v1::StartFeedbackResponse response;
        response.add_uploads()->set_upload_url(address.toStdString());
        return ready<v1::StartFeedbackResponse>(response);
    }
    QFuture<TransportResult<v1::SubmitFeedbackResponse>> submitFeedback(const v1::SubmitFeedbackRequest&) override
    {
        return ready<v1::SubmitFeedbackResponse>(v1::SubmitFeedbackResponse());
    }

private:
    // Builds a future that is already finished and holds the result, so callers never wait on the
    // transport.
    template <typename R> static QFuture<TransportResult<R>> ready(TransportResult<R> result)
    {
        QFutureInterface<TransportResult<R>> promise;
        promise.reportStarted();
        promise.reportResult(result);
        promise.reportFinished();
        return promise.future();
    }
    template <typename R> static QFuture<TransportResult<R>> failed()
    {
        return ready<R>(TransportFailure::retryable());
    }
};

// The real uploader, with the Content-Range of every request noted; `afterChunks` stops the
// courier once that many chunks have been put.
class CountingUploader final : public FeedbackUploader {
public:
    URLSessionFeedbackUploader real { SkerrowNetworkPolicy::loopbackOnly, std::chrono::seconds(120) };
    std::function<void()> afterChunks;
    // With the default of -1 the chunk count, which starts at 1, never matches, so afterChunks
    // never runs unless stopAfter is set.
    int stopAfter = -1;

    // Every Content-Range is recorded, but only puts with a body count as chunks, so empty-bodied
    // puts never trigger the stop; afterChunks runs under the lock and before this chunk is
    // forwarded to the real uploader.
    QFuture<FeedbackUploadReply> put(const QUrl& url, const QString& contentRange, const QByteArray& body) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_ranges.append(contentRange);
            if (!body.isEmpty() && ++m_chunks == stopAfter && afterChunks)
                afterChunks();
        }
        return real.put(url, contentRange, body);
    }
    QStringList ranges() const
    {
        // Returns a copy taken under the lock, so callers never share the list with put.
        std::lock_guard lock(m_mutex);
        return m_ranges;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_ranges;
    int m_chunks = 0;
};

// The upload service, one per run of a benchmark.
class UploadService {
public:
    explicit UploadService(const QString& folder)
    {
        // The server prints its port as its first line; if nothing arrives within 30 s, or the
        // line is not a number, m_port stays 0 and running() reports false.
        m_process.start(
            QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
            { QStringLiteral(SKERROW_UPLOAD_SERVER), QStringLiteral("serve"), folder });
        if (m_process.waitForReadyRead(30000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UploadService()
    {
        // Kills and reaps the server so no Python process outlives the benchmark run.
        m_process.kill();
        m_process.waitForFinished();
    }
    QString address(const QString& name) const
    {
        // The benchmarks read the result back as received/<name>, so each name must be distinct
        // per iteration.
        return QStringLiteral("http://127.0.0.1:%1/upload/%2").arg(m_port).arg(name);
    }
    bool running() const { return m_port > 0; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Members initialise in declaration order: root comes first because the outbox and received paths
// are derived from it.
struct Bench {
    QTemporaryDir root;
    QString outbox = root.filePath("feedback");
    QString received = root.filePath("received");
    std::shared_ptr<const SkerrowClock> clock = std::make_shared<SystemSkerrowClock>();
    std::shared_ptr<FrontState> front = FrontState::make(true, clock, nullptr);
    std::shared_ptr<OneAddressTransport> transport = std::make_shared<OneAddressTransport>();
    std::unique_ptr<UploadService> service;

    Bench()
    {
        QDir().mkpath(received);
        service = std::make_unique<UploadService>(received);
    }

    // Each call makes a fresh courier with its own command channel over the same outbox folder;
    // FeedbackResume builds its second courier this way to take up what the first left.
    std::shared_ptr<OutboxFeedbackCourier> courier(std::shared_ptr<FeedbackUploader> uploader)
    {
        return std::make_shared<OutboxFeedbackCourier>(FeedbackOutbox { outbox }, transport, std::move(uploader), front,
            clock, std::make_shared<CommandChannel>(), chunkBytes);
    }

    // Queues one report with a PNG-headed attachment of `size` bytes of varied content.
    void queue(OutboxFeedbackCourier& courier, const QString& id, std::int64_t size)
    {
        const QString path = root.filePath("source.png");
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char(i * 131 + 7);
            // Every 1 MiB block starts with the PNG signature and then repeats the pattern i * 131
            // + 7; the last block is cut to size - written, and a 64 MiB size takes 64 whole
            // blocks.
            block.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
            for (std::int64_t written = 0; written < size; written += block.size())
                file.write(block.constData(), std::min<std::int64_t>(block.size(), size - written));
        }
        v1::SubmitFeedbackRequest request;
        request.mutable_feedback()->set_event_id(id.toStdString());
        request.mutable_feedback()->set_message("benchmark");
        request.mutable_feedback()->set_diagnostics(v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
        // The source is deleted only after save has finished.
        wait(courier.save(request,
            { SkerrowFeedback::Attachment(
                QStringLiteral("image"), QStringLiteral("image/png"), QUrl::fromLocalFile(path)) },
            0));
        QFile::remove(path);
    }
};

QString reportID(int number)
{
    // Pads the number to 12 digits, so 3 becomes "0190a1b2-c3d4-7e5f-8a6b-000000000003".
    return QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-%1").arg(number, 12, 10, QChar(u'0'));
}

void FeedbackUpload(benchmark::State& state)
{
    Bench bench;
    if (!bench.service->running()) {
        state.SkipWithError("the upload service did not start");
        return;
    }
    // The argument is in MiB: 256 << 20 is 268,435,456 bytes.
    const std::int64_t size = state.range(0) << 20;
    const auto courier = bench.courier(
        std::make_shared<URLSessionFeedbackUploader>(SkerrowNetworkPolicy::loopbackOnly, std::chrono::seconds(120)));
    std::int64_t peakGrowth = 0;
    int number = 0;
    for (auto _ : state) {
        // Numbering, queueing and the copy into the outbox stay untimed; each iteration gets a new
        // number, so its address, report ID and received file are all distinct.
        state.PauseTiming();
        ++number;
        bench.transport->address = bench.service->address(QString::number(number));
        bench.queue(*courier, reportID(number), size);
        // Resetting the peak makes VmHWM measure only the drain; growth is that peak minus the
        // resident size just before it.
        resetPeakResidentSize();
        const std::int64_t before = statusBytes("VmRSS");
        state.ResumeTiming();
        wait(courier->drain(false));
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, statusBytes("VmHWM") - before);
        // A size mismatch marks the run skipped; the received file is removed either way so 256
        // MiB files don't pile up over the iterations.
        if (QFileInfo(QDir(bench.received).filePath(QString::number(number))).size() != size)
            state.SkipWithError("the upload did not complete");
        QFile::remove(QDir(bench.received).filePath(QString::number(number)));
        state.ResumeTiming();
    }
    // The courier is stopped while the service and folders still exist; bench is destroyed after
    // courier because it was declared first.
    wait(courier->stop());
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_rss_growth"]
        = benchmark::Counter(double(peakGrowth), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}
BENCHMARK(FeedbackUpload)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void FeedbackResume(benchmark::State& state)
{
    Bench bench;
    if (!bench.service->running()) {
        state.SkipWithError("the upload service did not start");
        return;
    }
    // 64 MiB is eight chunks, so stopping after three leaves five or more for the resume.
    const std::int64_t size = 64 << 20;
    double probes = 0;
    double repeated = 0;
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++number;
        bench.transport->address = bench.service->address(QString::number(number));
        auto interrupted = std::make_shared<CountingUploader>();
        auto first = bench.courier(interrupted);
        bench.queue(*first, reportID(number), size);
        interrupted->stopAfter = 3;
        // The callback holds only a weak pointer: the courier owns the uploader, which owns this
        // callback, so a strong pointer would form a cycle and the courier would never be freed.
        interrupted->afterChunks = [courier = std::weak_ptr<OutboxFeedbackCourier>(first)] {
            if (const auto held = courier.lock())
                held->stop();
        };
        wait(first->drain(false));
        wait(first->stop());
        // The bytes the server kept before the interruption; a resumed chunk starting below this
        // offset counts as sent again.
        const std::int64_t held = QFileInfo(QDir(bench.received).filePath(QString::number(number))).size();
        first.reset();

        auto resuming = std::make_shared<CountingUploader>();
        auto second = bench.courier(resuming);
        // Only the second courier's drain is timed.
        state.ResumeTiming();
        wait(second->drain(false));
        state.PauseTiming();
        for (const QString& range : resuming->ranges()) {
            if (range.startsWith("bytes */"))
                ++probes;
            else if (range.mid(6).section(u'-', 0, 0).toLongLong() < held)
                ++repeated;
        }
        if (QFileInfo(QDir(bench.received).filePath(QString::number(number))).size() != size)
            state.SkipWithError("the resumed upload did not complete");
        wait(second->stop());
        state.ResumeTiming();
    }
    // kAvgIterations divides the totals over all iterations by the three iterations, giving probes
    // and repeats per resume.
    state.counters["probes"] = benchmark::Counter(probes, benchmark::Counter::kAvgIterations);
    state.counters["chunks_repeated"] = benchmark::Counter(repeated, benchmark::Counter::kAvgIterations);
}
BENCHMARK(FeedbackResume)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
