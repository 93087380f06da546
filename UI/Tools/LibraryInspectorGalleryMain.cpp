// Renders the library inspector into PNG files for the screenshots in docs/screenshots
// (render-library-inspector-screenshots runs it under Xvfb): the details of one edited photo,
// the batch inspector for three photos with a pending change, and the same batch in a library
// without templates. Usage:
//   LibraryInspectorGallery <output folder>
#include "BatchControls.h"
#include "BatchInspector.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "LibraryInspector.h"
#include "PhotoDetails.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "RealStoreSupport.h"
#include "SelectionStack.h"
#include "StoreTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <cstdio>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Runs the event loop until `done` holds or ten seconds have passed.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool save(QWidget* widget, const std::function<bool()>& loaded, const QString& path)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget) || !waitFor(loaded))
        return false;
    QTest::qWait(400);
    const bool written = widget->grab().save(path);
    std::printf("%s %s\n", written ? "wrote" : "could not write", qPrintable(path));
    return written;
}

bool isLoaded(const ProjectThumbnail* thumbnail)
{
    return thumbnail->accessibilityValue() != QStringLiteral("Loading");
}

// A store over the real image processor with four product photos, a portrait one cut out on
// peach, and two templates.
std::unique_ptr<PhotoStore> productStore()
{
    const char* names[] = { "Blue ceramic mug with a hand-painted rim", "Oak stool", "Linen cushion", "Desk lamp" };
    auto storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    PhotoLibrary library;
    const QDateTime added(QDate(2025, 12, 12), QTime(10, 30), Qt::UTC);
    for (int i = 0; i < 4; ++i) {
        const QString asset = QStringLiteral("product-%1").arg(i);
        storage->putAsset(asset, productPhoto("PNG", QSize(480, 360), i * 50));
        library.projects.append(PhotoProject(QUuid::createUuid(), names[i], asset, added.addSecs(-i)));
    }
    EditRecipe lilac;
    lilac.background = PhotoBackground::lilac;
    EditRecipe charcoal;
    charcoal.background = PhotoBackground::charcoal;
    library.templates = { PhotoTemplate { QUuid::createUuid(), QStringLiteral("Lilac studio"), lilac, added },
        PhotoTemplate { QUuid::createUuid(), QStringLiteral("Charcoal"), charcoal, added.addSecs(1) } };
    storage->setStored(library);
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
    EditRecipe portrait;
    portrait.background = PhotoBackground::peach;
    portrait.preset = CanvasPreset::portrait;
    portrait.canvas = { 2048, 2560 };
    portrait.shadow = 0.4;
    finish(store->edit({ store->library().projects.first().id }, RecipeChange::replace(portrait)));
    // The next two on colours of their own, so that the fan of a batch shows three looks.
    finish(store->edit({ store->library().projects[1].id }, RecipeChange::replace(lilac)));
    finish(store->edit({ store->library().projects[2].id }, RecipeChange::replace(charcoal)));
    return store;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: LibraryInspectorGallery <output folder>\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    std::unique_ptr<PhotoStore> store = productStore();
    const QList<PhotoProject> photos = store->library().projects;
    bool written = true;

    PhotoWindowBinding one;
    one.update([&](PhotoWindowState& state) { state.selection = { photos[0].id }; });
    LibraryInspector details(*store, one);
    details.setWindowTitle(QStringLiteral("Photo details"));
    details.resize(320, 720);
    written &= save(
        &details, [&] { return details.details() && isLoaded(details.details()->preview()->thumbnail()); },
        out.filePath(QStringLiteral("library-inspector-details.png")));
    details.hide();

    PhotoWindowBinding three;
    three.update([&](PhotoWindowState& state) { state.selection = { photos[0].id, photos[1].id, photos[2].id }; });
    LibraryInspector batch(*store, three);
    batch.setWindowTitle(QStringLiteral("Batch editing"));
    batch.resize(320, 1000);
    // A pending change: a white background and a little more warmth.
    EditRecipe draft;
    draft.background = PhotoBackground::white;
    draft.warmth = 0.2;
    batch.batch()->setDraft(draft);
    written &= save(
        &batch,
        [&] {
            for (const ProjectThumbnail* thumbnail : batch.batch()->selectionStack()->fan()->thumbnails())
                if (!isLoaded(thumbnail))
                    return false;
            return true;
        },
        out.filePath(QStringLiteral("library-inspector-batch.png")));

    // The same batch in a library without templates: no template section, nothing pending.
    batch.hide();
    for (const PhotoTemplate& saved : store->library().templates)
        finish(store->deleteTemplate(saved.id));
    LibraryInspector plain(*store, three);
    plain.setWindowTitle(QStringLiteral("Batch editing without templates"));
    plain.resize(320, 1000);
    written &= save(
        &plain,
        [&] {
            for (const ProjectThumbnail* thumbnail : plain.batch()->selectionStack()->fan()->thumbnails())
                if (!isLoaded(thumbnail))
                    return false;
            return true;
        },
        out.filePath(QStringLiteral("library-inspector-batch-no-templates.png")));
    plain.hide();

    PhotoWindowBinding none;
    LibraryInspector placeholder(*store, none);
    placeholder.setWindowTitle(QStringLiteral("No selection"));
    placeholder.resize(320, 420);
    written &= save(
        &placeholder, [] { return true; }, out.filePath(QStringLiteral("library-inspector-empty.png")));
    return written ? 0 : 1;
}
