// Pasting and dropping large media data into the feedback window: a 100 MB TIFF pasted into the
// note and a 500 MB movie dropped on the form (what X11 and Wayland hand over as bytes). Counted:
// how long until the pick of the written scratch file is handed on (writtenMs), and the longest
// the GUI thread went without running its event loop meanwhile (stallMs). A timer asks to run
// every millisecond; the largest gap between its runs, or the paste or drop call itself, is the
// stall; callMs is the paste or drop call alone. The write runs on a pool, so the stall should stay near the timer's
// own period.
#include "FeedbackFiles.h"
#include "FeedbackPasteboard.h"
#include "FeedbackTextEditor.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

using namespace SkerrowUI;

// The longest gap of the GUI thread's event loop while `start` runs and until `finished` is called.
struct StallWatch {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    // How long the paste or drop call itself held the GUI thread.
    qint64 call = 0;
    QTimer ticker;

    StallWatch()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    }
    // Runs `start` (which must end by calling `done`) and the event loop until then; the time taken.
    qint64 run(const std::function<void(std::function<void()> done)>& start)
    {
        QEventLoop loop;
        clock.start();
        ticker.start();
        start([&loop] { loop.quit(); });
        call = clock.nsecsElapsed();
        tick();
        loop.exec();
        tick();
        ticker.stop();
        return clock.nsecsElapsed();
    }
};

// Keeps the scratch folders of the run apart from a running application's.
QTemporaryDir& runtime()
{
    static QTemporaryDir folder;
    static const bool pointed = qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    Q_UNUSED(pointed);
    return folder;
}

QCoro::Task<> collect(
    QCoro::Task<std::vector<FeedbackPick>> reading, std::vector<FeedbackPick>* into, std::function<void()> done)
{
    std::vector<FeedbackPick> read = co_await reading;
    *into = std::move(read);
    done();
}

struct Totals {
    double written = 0;
    double worstStall = 0;
    double worstCall = 0;

    void add(benchmark::State& state, const StallWatch& watch, qint64 total)
    {
        written += total / 1e6;
        worstStall = std::max(worstStall, watch.longestGap / 1e6);
        worstCall = std::max(worstCall, watch.call / 1e6);
        state.SetIterationTime(total / 1e9);
    }
    void report(benchmark::State& state) const
    {
        state.counters["writtenMs"] = benchmark::Counter(written / double(state.iterations()));
        state.counters["stallMs"] = benchmark::Counter(worstStall);
        state.counters["callMs"] = benchmark::Counter(worstCall);
    }
};

void PasteTiff100MBIntoTheNote(benchmark::State& state)
{
    runtime();
    const QByteArray tiff(100 * 1000 * 1000, '\x2a');
    FeedbackTextEditor editor(QStringLiteral("What happened?"));
    Totals totals;
    for (auto _ : state) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/tiff"), tiff);
        QGuiApplication::clipboard()->setMimeData(data);
        std::vector<FeedbackPick> picks;
        StallWatch watch;
        const qint64 total = watch.run([&](std::function<void()> done) {
            editor.setMediaHandler([&picks, done](std::vector<FeedbackPick> handed) {
                picks = std::move(handed);
                done();
            });
            editor.textView()->paste();
        });
        if (picks.size() != 1 || QFile(picks[0].path).size() != tiff.size())
            state.SkipWithError("the pasted picture was not written");
        for (const FeedbackPick& pick : picks)
            QFile::remove(pick.path);
        totals.add(state, watch, total);
    }
    QGuiApplication::clipboard()->clear();
    totals.report(state);
}

void DropMovie500MBOnTheForm(benchmark::State& state)
{
    runtime();
    const QByteArray movie(500 * 1000 * 1000, '\x2a');
    Totals totals;
    for (auto _ : state) {
        std::vector<FeedbackPick> picks;
        StallWatch watch;
        const qint64 total = watch.run([&](std::function<void()> done) {
            // What the form's drop does with the drag's data before handing the picks on.
            QMimeData data;
            data.setData(QStringLiteral("video/quicktime"), movie);
            collect(FeedbackPasteboard::picks(data), &picks, done);
        });
        if (picks.size() != 1 || QFile(picks[0].path).size() != movie.size())
            state.SkipWithError("the dropped movie was not written");
        for (const FeedbackPick& pick : picks)
            QFile::remove(pick.path);
        totals.add(state, watch, total);
    }
    totals.report(state);
}

} // namespace

BENCHMARK(PasteTiff100MBIntoTheNote)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(DropMovie500MBOnTheForm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
