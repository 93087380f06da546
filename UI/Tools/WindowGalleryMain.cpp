// Shows the library window's root, and a single-photo window, over a sample library so they can
// be captured from a real display (render-window-screenshots does this under Xvfb). Usage:
//   WindowGallery library|library-editor|photo-window
// The window's X id is printed once the window has been painted and its thumbnails have had
// time to load; the program ends after a minute or when standard input closes.
#include "GalleryHost.h"
#include "PhotoEditorWindow.h"
#include "PhotoLibraryView.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Six products, the first two edited and the first cut out, and two templates; on this
// computer, so the storage line reads plainly.
std::unique_ptr<PhotoStore> galleryStore(std::shared_ptr<GatedStorage>& storage)
{
    const char* names[]
        = { "Blue ceramic mug", "Oak stool", "Linen cushion", "Desk lamp", "Glass vase", "Leather wallet" };
    storage = std::make_shared<GatedStorage>();
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 6; ++i) {
        const QString asset = QStringLiteral("product-%1").arg(i);
        storage->inner().putAsset(asset, productPhoto("PNG", QSize(480, 360), i * 40));
        PhotoProject photo(QUuid::createUuid(), names[i], asset, now.addSecs(-i * 3600));
        if (i < 2)
            photo.edit.recipe.exposure = 0.2;
        library.projects.append(photo);
    }
    EditRecipe peach;
    peach.background = PhotoBackground::peach;
    library.templates = { PhotoTemplate { QUuid::createUuid(), "Peach studio", peach, now.addDays(-2) },
        PhotoTemplate { QUuid::createUuid(), "Marketplace white", EditRecipe(), now.addDays(-1) } };
    storage->inner().setStored(library);
    storage->inner().setStatus({ PhotoLibraryLocation::device, 0, QStringLiteral("/home/sam/Documents/Corvia") });
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
    finish(store->removeBackground(library.projects[0].id));
    drive(store->whenIdle());
    return store;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("library");

    std::shared_ptr<GatedStorage> storage;
    std::unique_ptr<PhotoStore> store = galleryStore(storage);
    const QUuid first = store->library().projects[0].id;
    QWidget* window = nullptr;
    if (sample == "photo-window") {
        auto* photo = new PhotoEditorWindow(*store, first);
        photo->setWindowTitle(store->library().projects[0].name);
        photo->resize(1100, 760);
        window = photo;
    } else {
        auto* library = new PhotoLibraryView(*store, SamplePhotoLoader(), std::nullopt);
        const bool editing = sample == "library-editor";
        library->window().update([first, editing](PhotoWindowState& state) {
            if (editing) {
                // The photo opened from the grid, with its way back in the editor's toolbar.
                state.open(first);
                return;
            }
            state.selection = { first };
            state.anchor = first;
            state.lead = first;
        });
        library->setWindowTitle(editing ? store->library().projects[0].name : QStringLiteral("All Photos"));
        library->resize(1240, 820);
        window = library;
    }
    window->show();
    window->activateWindow();

    GalleryHost::printWindowIdAfter(2500, window);
    const int result = GalleryHost::run(app);
    delete window;
    return result;
}
