// The first report of a process sweeps the scratch root on the GUI thread: this measures that
// sweep over what a thousand ended processes could have left behind.
#include "FeedbackFiles.h"
#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

qint64 endedProcess()
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("0") });
    sleeper.waitForStarted();
    const qint64 id = sleeper.processId();
    sleeper.waitForFinished();
    return id;
}

// 1,000 folders of one to ten files each, all named after a process that has ended.
void fillWithStaleFolders(const QString& root, qint64 ended)
{
    for (int folder = 0; folder < 1000; ++folder) {
        const QString name = QStringLiteral("%1-%2").arg(ended).arg(folder, 8, 16, QLatin1Char('0')).toUpper();
        for (int file = 0; file <= folder % 10; ++file)
            Platform::testing::writeFile(QDir(root).filePath(name + QStringLiteral("/%1.png").arg(file)), "0123456789");
    }
}

void BM_SweepOfThousandStaleFolders(benchmark::State& state)
{
    const qint64 ended = endedProcess();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir scratch;
        fillWithStaleFolders(scratch.path(), ended);
        state.ResumeTiming();
        SkerrowUI::FeedbackFiles::sweep(scratch.path());
        state.PauseTiming();
        if (!QDir(scratch.path()).isEmpty())
            state.SkipWithError("the sweep left stale folders behind");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SweepOfThousandStaleFolders)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
