// Shows the export sheet in sample windows so it can be captured from a real display
// (render-export-screenshots does this under Xvfb). Usage:
//   ExportGallery png|exporting
// "png": two cut-out products exported as PNG, the preview on its checkerboard. "exporting": the
// same sheet while its export runs, with the progress row and Cancel. The window's X id is printed
// once the sheet has settled; the program ends after a minute or when standard input closes.
#include "ExportView.h"
#include "GalleryHost.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Two products over the real processor, each cut out onto transparency.
std::unique_ptr<PhotoStore> cutoutStore(std::shared_ptr<PhotoLibraryStorage> storage, QSet<QUuid>& ids)
{
    std::unique_ptr<PhotoStore> store
        = openStoreWithProcessor(std::move(storage), std::make_shared<InMemoryPhotoSaver>());
    finish(store->importPhotos({ PhotoImport::data("Blue ceramic mug", productPhoto("PNG", QSize(640, 480), 0)),
        PhotoImport::data("Oak stool", productPhoto("PNG", QSize(640, 480), 120)) }));
    drive(store->whenIdle());
    for (const PhotoProject& photo : store->library().projects) {
        finish(store->removeBackground(photo.id));
        drive(store->whenIdle());
        ids.insert(photo.id);
    }
    return store;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("png");

    QSet<QUuid> ids;
    std::unique_ptr<PhotoStore> store;
    std::shared_ptr<InMemoryPhotoProcessor> heldProcessor;
    if (sample == "exporting") {
        // The test processor, held, so the export stays at its first photo.
        heldProcessor = std::make_shared<InMemoryPhotoProcessor>();
        auto permissions = std::make_shared<PermissionKit::FixturePermissions>(
            PermissionKit::FixturePermissions::Entries { { PermissionKit::SystemPermission::documentsFolder,
                { PermissionKit::PermissionState::granted, {} } } });
        PhotoLibrary library = sampleLibrary();
        auto storage = std::make_shared<InMemoryPhotoLibraryStorage>(library);
        for (const PhotoProject& photo : library.projects)
            storage->putAsset(photo.edit.workingAsset, photo.name.toUtf8());
        store = std::make_unique<PhotoStore>(storage, heldProcessor, permissions,
            std::make_shared<InMemoryPhotoSaver>(), std::make_shared<RecordingSink>());
        drive(store->load());
        for (const PhotoProject& photo : store->library().projects)
            ids.insert(photo.id);
        heldProcessor->setHeld(true);
    } else {
        store = cutoutStore(std::make_shared<InMemoryPhotoLibraryStorage>(), ids);
    }

    auto* sheet = new ExportView(*store, ids);
    sheet->setWindowModality(Qt::NonModal);
    sheet->show();
    sheet->activateWindow();

    // Print the window id once the preview (or, while exporting, the progress) is showing and
    // its fade has finished.
    GalleryHost::printWindowIdWhenReady(sheet, [sheet, &store, sample] {
        return sample == "exporting" ? store->progress().startsWith("Exporting")
                                     : sheet->preview().has_value() && sheet->isReady();
    });
    const int result = GalleryHost::run(app);
    if (heldProcessor) {
        store->cancel();
        heldProcessor->setHeld(false);
    }
    for (int turn = 0; turn < 100 && store->isBusy(); ++turn)
        app.processEvents(QEventLoop::AllEvents, 50);
    delete sheet;
    return result;
}
