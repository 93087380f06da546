// How quickly the fixture bridge answers GET /state for libraries of different sizes, and how
// much it holds up the GUI thread's event loop while it serves /state or a large /asset: a
// 16 ms timer stands for the frames the interface would draw, and its lateness is the lag.
//
//   build/bench/AppFixtures/AppFixturesBenchmarks --benchmark_min_time=2

#include "CorviaFixtureBridge.h"
#include "FixtureBridgeClient.h"
#include "FixturePermissions.h"
#include "FixturePhotoProcessor.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "NoopObservability.h"
#include "PhotoStore.h"
#include "StoreTestSupport.h"
#include "UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace corvia;

namespace {

// A started bridge over a store holding `photos` photos and one asset of `assetBytes` bytes.
struct Served {
    Served(int photos, qsizetype assetBytes)
    {
        PhotoLibrary library;
        for (int i = 0; i < photos; ++i)
            library.projects.append(corvia::testing::samplePhoto(QStringLiteral("Photo %1").arg(i), { 0.5 }));
        QDir(folder.path()).mkpath(QStringLiteral("Assets"));
        assetName = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
        QFile asset(folder.path() + QStringLiteral("/Assets/") + assetName);
        asset.open(QIODevice::WriteOnly);
        asset.write(QByteArray(assetBytes, 'x'));
        asset.close();

        auto processor = std::make_shared<FixturePhotoProcessor>(std::make_shared<InMemoryPhotoProcessor>());
        store = std::make_unique<PhotoStore>(std::make_shared<InMemoryPhotoLibraryStorage>(library), processor,
            std::make_shared<PermissionKit::FixturePermissions>(
                std::map<PermissionKit::SystemPermission, PermissionKit::PermissionState> {}),
            nullptr, std::make_shared<Observability::NoopObservability>());
        QProcessEnvironment environment;
        port = corvia::testing::unusedLoopbackPort();
        environment.insert(QStringLiteral("TREVIK_AX_FIXTURE_PORT"), QString::number(port));
        // Nothing is seeded, so no sample photos are read.
        bridge = std::make_unique<CorviaFixtureBridge>(*store, folder.path(), environment, processor, nullptr,
            [] { return QtFuture::makeReadyFuture(QList<PhotoImport>()); });
        corvia::testing::drive(bridge->start());
        const QFuture<quint16> ready = bridge->ready();
        while (!ready.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir folder;
    QString assetName;
    quint16 port = 0;
    std::unique_ptr<PhotoStore> store;
    std::unique_ptr<CorviaFixtureBridge> bridge;
};

// Sends `target` `count` times in a row, each from another thread while the GUI thread runs
// its event loop, and returns each request's time in seconds.
std::vector<double> serve(const Served& served, const QString& target, int count)
{
    std::vector<double> seconds;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto reply = corvia::testing::sendToBridge(served.port, target);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (reply.status != 200)
            qFatal("the bridge did not answer %s", qPrintable(target));
    }
    return seconds;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void stateLatency(benchmark::State& state)
{
    Served served(int(state.range(0)), 16);
    std::vector<double> all;
    for (auto _ : state) {
        const auto seconds = serve(served, QStringLiteral("/state"), 1);
        state.SetIterationTime(seconds.front());
        all.push_back(seconds.front());
    }
    state.counters["p50_ms"] = percentile(all, 0.5) * 1000;
    state.counters["p99_ms"] = percentile(all, 0.99) * 1000;
}
BENCHMARK(stateLatency)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The lateness of a 16 ms timer on the GUI thread while `count` requests are served one after
// another.
void guiLag(benchmark::State& state, int photos, qsizetype assetBytes, bool asset, int count)
{
    Served served(photos, assetBytes);
    const QString target = asset ? QStringLiteral("/asset?name=") + served.assetName : QStringLiteral("/state");
    std::vector<double> lags;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        frames.setInterval(16);
        QObject::connect(&frames, &QTimer::timeout, [&] {
            if (sinceTick.isValid())
                lags.push_back(std::max(0.0, double(sinceTick.nsecsElapsed()) / 1e6 - 16.0));
            sinceTick.start();
        });
        frames.start();
        serve(served, target, count);
        frames.stop();
    }
    if (lags.empty())
        lags.push_back(0);
    state.counters["lag_p50_ms"] = percentile(lags, 0.5);
    state.counters["lag_p99_ms"] = percentile(lags, 0.99);
    state.counters["lag_max_ms"] = *std::max_element(lags.begin(), lags.end());
}

void guiLagWhileServingState(benchmark::State& state)
{
    guiLag(state, 1000, 16, false, 20);
}
BENCHMARK(guiLagWhileServingState)->Unit(benchmark::kMillisecond)->Iterations(5);

void guiLagWhileServingLargeAsset(benchmark::State& state)
{
    guiLag(state, 10, 20 << 20, true, 5);
}
BENCHMARK(guiLagWhileServingLargeAsset)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
