// Shows a single-photo window with the menu bar of the menu commands and one menu open, so it can
// be captured from a real display (render-commands-screenshots does this under Xvfb). Usage:
//   CommandsGallery image-menu|file-menu
// Once the window has been painted and the menu has opened, the program prints the region that
// holds both on the screen as "<width>x<height>+<x>+<y>"; it ends after a minute or when standard
// input closes.
#include "FocusedValues.h"
#include "GalleryHost.h"
#include "PhotoCommands.h"
#include "PhotoEditorWindow.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace corvia;
using namespace corvia::testing;

namespace {

// One edited product photo, cut out, with a template shown nowhere (so the template items read
// as they do in the editor: disabled).
std::unique_ptr<PhotoStore> galleryStore(std::shared_ptr<GatedStorage>& storage)
{
    storage = std::make_shared<GatedStorage>();
    storage->inner().putAsset(QStringLiteral("mug"), productPhoto("PNG", QSize(480, 360), 40));
    PhotoProject photo(QUuid::createUuid(), QStringLiteral("Blue ceramic mug"), QStringLiteral("mug"),
        QDateTime::currentDateTimeUtc());
    photo.edit.recipe.exposure = 0.2;
    PhotoLibrary library;
    library.projects.append(photo);
    storage->inner().setStored(library);
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
    finish(store->removeBackground(photo.id));
    drive(store->whenIdle());
    return store;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::shared_ptr<GatedStorage> storage;
    std::unique_ptr<PhotoStore> store = galleryStore(storage);
    FocusedValues focused;
    PhotoCommands commands(focused, *store, { .newWindow = [] {}, .openSettings = [] {}, .showAbout = [] {} });

    auto* window = new QWidget;
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(window);
    column->setMenuBar(bar);
    column->addWidget(new PhotoEditorWindow(*store, store->library().projects[0].id, &focused, window));
    commands.populate(bar);
    window->setWindowTitle(store->library().projects[0].name);
    window->resize(1100, 720);
    window->move(40, 40);
    window->show();
    window->activateWindow();

    const bool file = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("file-menu");
    auto* menu
        = bar->findChild<QMenu*>(file ? QStringLiteral("corvia.menu.file") : QStringLiteral("corvia.menu.image"));
    QTimer::singleShot(1500, window, [bar, menu] { bar->setActiveAction(menu->menuAction()); });
    // The window with its open menu, as a region of the screen.
    GalleryHost::printAfter(2500, [window, menu] {
        const QRect area = window->frameGeometry().united(menu->geometry());
        return QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    });
    const int result = GalleryHost::run(app);
    delete window;
    return result;
}
