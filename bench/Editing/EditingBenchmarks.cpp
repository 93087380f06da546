// The editing session and the layer renderer over a real photo store with the in-memory workers,
// measured on the GUI thread where they run.
//
// commitBurst: a slider dragged through 1,000 values, each ending in commit() as controls do,
// all before the session's worker gets its turn. It must cost one save (the "saves" counter) and
// the burst itself must stay cheap on the GUI thread.
//
// requestDuringRender: the canvas asking for a new layer on every drag event while a render is
// in flight: the cost of one request() on the GUI thread, and one render started in all.
#include "EditorSession.h"
#include "LayerRenderer.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

struct OpenStore {
    std::shared_ptr<GatedStorage> storage = std::make_shared<GatedStorage>(sampleLibrary());
    std::shared_ptr<InMemoryPhotoProcessor> processor = std::make_shared<InMemoryPhotoProcessor>();
    std::unique_ptr<PhotoStore> store;

    OpenStore()
    {
        auto permissions = std::make_shared<PermissionKit::FixturePermissions>(
            PermissionKit::FixturePermissions::Entries { { PermissionKit::SystemPermission::documentsFolder,
                { PermissionKit::PermissionState::granted, {} } } });
        store = std::make_unique<PhotoStore>(
            storage, processor, permissions, std::make_shared<InMemoryPhotoSaver>(), std::make_shared<RecordingSink>());
        drive(store->load());
    }
};

void commitBurst(benchmark::State& state)
{
    OpenStore open;
    if (!open.store->isReady()) {
        state.SkipWithError("the library did not open");
        return;
    }
    const QUuid id = open.store->library().projects[0].id;
    const std::shared_ptr<EditorSession> session = EditorSession::create(*open.store, id);
    const int savesBefore = open.storage->inner().callCount(GatedStorage::Call::save);
    double step = 0;
    for (auto _ : state) {
        EditRecipe draft = session->draft();
        for (int i = 0; i < 1000; ++i) {
            step = step >= 1 ? 0 : step + 0.001;
            draft.warmth = step - 0.5;
            session->setDraft(draft);
            session->commit();
        }
        state.PauseTiming();
        while (session->isWorking())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        drive(open.store->whenIdle());
        state.ResumeTiming();
    }
    const int saves = open.storage->inner().callCount(GatedStorage::Call::save) - savesBefore;
    state.counters["saves_per_burst"] = double(saves) / double(state.iterations());
    state.counters["commit_ns"] = benchmark::Counter(
        double(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void requestDuringRender(benchmark::State& state)
{
    OpenStore open;
    open.storage->inner().putAsset(QStringLiteral("subject.png"), "S");
    const std::shared_ptr<LayerRenderer> renderer = LayerRenderer::create(PreviewLayer::subject);
    // One render in flight for the whole run: every request below only replaces the waiting one.
    open.processor->setHeld(true);
    LayerRenderer::Request request { QStringLiteral("subject.png"), EditRecipe(), 1024 };
    renderer->request(request, *open.store);
    QCoreApplication::processEvents();
    double position = 0;
    for (auto _ : state) {
        position = position >= 1 ? 0 : position + 0.0001;
        request.recipe.position = PhotoPoint { position, 0.5 };
        renderer->request(request, *open.store);
    }
    open.processor->setHeld(false);
    while (renderer->rendered() != request)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    state.counters["renders"] = double(open.processor->calls().count(InMemoryPhotoProcessor::Call::renderLayer));
}

BENCHMARK(commitBurst)->Unit(benchmark::kMicrosecond);
BENCHMARK(requestDuringRender)->Unit(benchmark::kNanosecond);

} // namespace
