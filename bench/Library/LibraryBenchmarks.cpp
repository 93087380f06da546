// The section query over a real photo store holding 5,000 photos, on the GUI thread where the
// library page asks for it on every redraw.
//
// searchKeystroke: the user types "blue mug" into the search field, one character per
// keystroke; each keystroke is one query with a new search text over all 5,000 names. Reported
// per keystroke; it must stay well inside a frame.
//
// uneditedCount: the number the sidebar shows beside "Unedited", which is the size of that
// section's query with no search.
#include "SectionQuery.h"
#include "StoreTestSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

constexpr int photoCount = 5000;

// Names as sellers write them: a colour, a product, a number, some with accents. Every third
// photo carries an edit, so the unedited section holds two thirds of the library.
PhotoLibrary largeLibrary()
{
    const QStringList colours { "Blue", "Red", "Crème", "Green", "Noir", "Café" };
    const QStringList products { "mug", "lamp", "chair", "vase", "bowl", "sofa", "plate" };
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < photoCount; ++i) {
        const QString name = colours[i % colours.size()] + QLatin1Char(' ') + products[(i / 3) % products.size()]
            + QLatin1Char(' ') + QString::number(i);
        PhotoProject photo = samplePhoto(name, i % 3 == 0 ? QList<double> { 0.2 } : QList<double> {});
        photo.created = now.addSecs(-i);
        library.projects.append(photo);
    }
    return library;
}

struct LargeStore {
    std::unique_ptr<PhotoStore> store;

    LargeStore()
    {
        auto permissions = std::make_shared<PermissionKit::FixturePermissions>(
            PermissionKit::FixturePermissions::Entries { { PermissionKit::SystemPermission::documentsFolder,
                { PermissionKit::PermissionState::granted, {} } } });
        store = std::make_unique<PhotoStore>(std::make_shared<GatedStorage>(largeLibrary()),
            std::make_shared<InMemoryPhotoProcessor>(), permissions, std::make_shared<InMemoryPhotoSaver>(),
            std::make_shared<RecordingSink>());
        drive(store->load());
    }
};

void searchKeystroke(benchmark::State& state)
{
    LargeStore large;
    if (large.store->library().projects.size() != photoCount) {
        state.SkipWithError("the library did not open");
        return;
    }
    const QString typed = QStringLiteral("blue mug");
    qsizetype keystroke = 0;
    for (auto _ : state) {
        keystroke = keystroke % typed.size() + 1;
        const QList<PhotoProject> photos = projectsIn(*large.store, LibrarySection::all(), typed.left(keystroke));
        benchmark::DoNotOptimize(photos.size());
    }
    // The complete text finds the blue mugs, one name in 42.
    state.counters["blue_mugs"] = double(projectsIn(*large.store, LibrarySection::all(), typed).size());
}

void uneditedCount(benchmark::State& state)
{
    LargeStore large;
    qsizetype count = 0;
    for (auto _ : state) {
        count = projectsIn(*large.store, LibrarySection::unedited(), QString()).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["unedited"] = double(count);
}

BENCHMARK(searchKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(uneditedCount)->Unit(benchmark::kMicrosecond);

} // namespace
