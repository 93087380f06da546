// Shows the sidebar and the template page in sample windows so they can be captured from a
// real display (render-templates-screenshots does this under Xvfb). Usage:
//   TemplatesGallery sidebar|template-page|template-page-stacked|template-menu|template-unavailable
// The window's X id is printed once the window has been painted and its preview has loaded;
// the program ends after a minute or when standard input closes.
#include "DropZone.h"
#include "GalleryHost.h"
#include "LibrarySidebar.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"
#include "TemplateMenu.h"
#include "TemplatePage.h"
#include "TemplatePreview.h"
#include "TemplateRow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace corvia;
using namespace corvia::testing;

namespace {

PhotoTemplate sampleTemplate(const QString& name, PhotoBackground background, int age)
{
    EditRecipe recipe;
    recipe.background = background;
    return PhotoTemplate { QUuid::createUuid(), name, recipe, QDateTime::currentDateTimeUtc().addDays(-age) };
}

// Six products (the first cut out, for the template preview's example), one whose cut-out failed, and three templates:
// the second used for new photos, the third with a name too long for the column. Synced, with three items still
// downloading.
std::unique_ptr<PhotoStore> templatesStore(std::shared_ptr<GatedStorage>& storage, bool withTemplates = true)
{
    const char* names[]
        = { "Blue ceramic mug", "Oak stool", "Linen cushion", "Desk lamp", "Glass vase", "Leather wallet" };
    storage = std::make_shared<GatedStorage>();
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 6; ++i) {
        const QString asset = QStringLiteral("product-%1").arg(i);
        storage->inner().putAsset(asset, productPhoto("PNG", QSize(480, 360), i * 40));
        PhotoProject photo(QUuid::createUuid(), names[i], asset, now.addSecs(-i));
        if (i < 2)
            photo.edit.recipe.exposure = 0.2;
        library.projects.append(photo);
    }
    if (withTemplates) {
        PhotoTemplate studio = sampleTemplate("Peach studio", PhotoBackground::peach, 3);
        studio.recipe.preset = CanvasPreset::landscape;
        studio.recipe.canvas = PixelSize { 2048, 1536 };
        studio.recipe.scale = 0.85;
        studio.recipe.shadow = 0.3;
        studio.recipe.caption = "Summer sale";
        library.templates = { studio, sampleTemplate("Marketplace white", PhotoBackground::white, 2),
            sampleTemplate("Holiday catalogue, dark backdrop with gold trim", PhotoBackground::charcoal, 1) };
        library.settings.newPhotoTemplate = library.templates[1].id;
    }
    storage->inner().setStored(library);
    storage->inner().setStatus({ PhotoLibraryLocation::iCloud, 3, std::nullopt });
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
    // The product's own cut-out, made by the real processor.
    finish(store->removeBackground(library.projects[0].id));
    drive(store->whenIdle());
    PhotoStoreTestAccess::markNeedsAttention(*store, { library.projects[4].id });
    return store;
}

// A photo file dragged over `target`.
void hoverFile(QWidget* target)
{
    static QTemporaryDir dropped;
    const QString file = dropped.filePath("Dropped photo.png");
    QImage(64, 64, QImage::Format_RGB32).save(file, "PNG");
    QTimer::singleShot(200, target, [target, file] {
        static QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(file) });
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
    });
}

// The sidebar beside an empty main column: the second template picked, photos dragged over the
// first template's row. Next to it the sidebar of a library without templates.
QWidget* sidebarWindow(PhotoStore& store, PhotoStore& bare, PhotoWindowBinding& binding, PhotoWindowBinding& other)
{
    auto* window = new QWidget;
    window->setWindowTitle("Sidebar");
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    const QList<PhotoTemplate>& templates = store.library().templates;
    binding.update([&](PhotoWindowState& state) { state.section = LibrarySection::templatePage(templates[1].id); });
    auto* sidebar = new LibrarySidebar(store, binding);
    sidebar->setFixedSize(240, 520);
    row->addWidget(sidebar);
    auto* empty = new LibrarySidebar(bare, other);
    empty->setFixedSize(240, 520);
    row->addWidget(empty);
    hoverFile(sidebar->templateRow(templates[0].id));
    return window;
}

// The first template's page in a window with its toolbar, with a selection (so the apply
// button shows), in the width given; a photo file hovers over the drop zone when `hovering`.
QWidget* pageWindow(PhotoStore& store, PhotoWindowBinding& binding, QSize size, bool hovering, TemplatePage*& shown,
    bool openMenu = false)
{
    auto* window = new QMainWindow;
    const QList<PhotoProject>& photos = store.library().projects;
    binding.update([&](PhotoWindowState& state) {
        state.section = LibrarySection::templatePage(store.library().templates[0].id);
        state.selection = { photos[1].id, photos[2].id };
    });
    auto* page = new TemplatePage(store, binding, store.library().templates[0].id);
    window->setCentralWidget(page);
    window->addToolBar(page->toolbar());
    page->toolbar()->show();
    window->setWindowTitle(page->windowTitle());
    window->resize(size);
    shown = page;
    if (hovering)
        hoverFile(page->dropZone());
    if (openMenu)
        QTimer::singleShot(400, page, [page] { page->menuButton()->showMenu(); });
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sidebar");

    std::shared_ptr<GatedStorage> storage;
    std::shared_ptr<GatedStorage> bareStorage;
    std::unique_ptr<PhotoStore> store = templatesStore(storage);
    std::unique_ptr<PhotoStore> bare = templatesStore(bareStorage, false);
    PhotoWindowBinding binding;
    PhotoWindowBinding other;
    TemplatePage* page = nullptr;
    QWidget* window = nullptr;
    if (sample == "template-page") {
        window = pageWindow(*store, binding, QSize(980, 760), true, page);
    } else if (sample == "template-page-stacked") {
        window = pageWindow(*store, binding, QSize(560, 900), false, page);
    } else if (sample == "template-menu") {
        // The pull-down while the store is busy (its save held), so the unavailable items show
        // disabled.
        window = pageWindow(*store, binding, QSize(700, 420), false, page, true);
        storage->hold(GatedStorage::Call::save);
        store->saveTemplate("Held", EditRecipe());
    } else if (sample == "template-unavailable") {
        auto* main = new QMainWindow;
        main->setCentralWidget(new TemplatePage(*store, binding, QUuid::createUuid()));
        main->resize(640, 420);
        window = main;
    } else {
        window = sidebarWindow(*store, *bare, binding, other);
    }
    window->show();
    window->activateWindow();

    // Print the window id once the preview has loaded and the fades have finished.
    GalleryHost::printWindowIdWhenReady(window, [page] {
        return !(page && page->preview() && page->preview()->thumbnail()
            && page->preview()->thumbnail()->accessibilityValue() == "Loading");
    });
    const int result = GalleryHost::run(app);
    delete window;
    storage->release(GatedStorage::Call::save);
    drive(store->whenIdle());
    return result;
}
