// Opening a camera-sized picture (6000 x 4000 JPEG) in the attachment viewer: how long until the
// picture fitted into 4,096 pixels is shown (counter decodeMs), and the longest the GUI thread
// went without running its event loop meanwhile (stallMs). A timer asks to run every
// millisecond; the largest gap between its runs is the stall. The decode itself runs on a pool,
// so the stall should stay near the timer's own period.
#include "FeedbackMediaFixtures.h"
#include "FeedbackMediaViewer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace SkerrowUI;

const QString& cameraPicture()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("camera.jpg"));
        FeedbackMediaFixtures::writePicture(FeedbackMediaFixtures::markedPicture({ 6000, 4000 }), file, "jpeg");
        return file;
    }();
    return path;
}

void ViewerDecode6000x4000Jpeg(benchmark::State& state)
{
    const QString& path = cameraPicture();
    double decoded = 0;
    double worstStall = 0;
    for (auto _ : state) {
        const FeedbackReport::Item item { QUuid::createUuid(),
            SkerrowKit::SkerrowFeedback::Attachment(
                QStringLiteral("camera"), QStringLiteral("image/jpeg"), QUrl::fromLocalFile(path)),
            FeedbackMedia::Kind::image, {}, QSizeF(6000, 4000), std::nullopt };

        QEventLoop loop;
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });

        clock.start();
        ticker.start();
        MediaViewer viewer(item, 0, {});
        QObject::connect(&viewer, &MediaViewer::decodeFinished, &loop, &QEventLoop::quit);
        // The constructor ran on the GUI thread too: it counts towards the stall.
        longestGap = std::max(longestGap, clock.nsecsElapsed());
        lastTick = clock.nsecsElapsed();
        loop.exec();
        const qint64 total = clock.nsecsElapsed();
        longestGap = std::max(longestGap, total - lastTick);
        if (viewer.image().isNull())
            state.SkipWithError("the picture did not decode");

        decoded += total / 1e6;
        worstStall = std::max(worstStall, longestGap / 1e6);
        state.SetIterationTime(total / 1e9);
    }
    state.counters["decodeMs"] = benchmark::Counter(decoded / state.iterations());
    state.counters["stallMs"] = benchmark::Counter(worstStall);
}

} // namespace

BENCHMARK(ViewerDecode6000x4000Jpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
