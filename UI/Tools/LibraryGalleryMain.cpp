// Shows the library's shared views in sample windows so they can be captured from a real
// display (render-library-screenshots does this under Xvfb). Usage:
//   LibraryGallery thumbnails|capsule|add-photos|grid|grid-page|empty-refused|empty-welcome|file-importer|
//                  logo-picker
// The window's X id is printed once the window has been painted and its thumbnails have
// loaded; the program ends after a minute or when standard input closes.
#include "AddPhotosMenu.h"
#include "CardThumbnails.h"
#include "Checkerboard.h"
#include "DesktopPhotoPresenter.h"
#include "DropHighlight.h"
#include "FileImportDialog.h"
#include "GalleryHost.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "LibraryContent.h"
#include "LibraryGridPage.h"
#include "OperationStatus.h"
#include "PhotoGrid.h"
#include "PhotoImport.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "RealStoreSupport.h"
#include "RegularLibraryToolbar.h"
#include "StoreTestSupport.h"
#include "TextStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A product already cut out: a mug on a transparent background.
QByteArray cutoutMug()
{
    QImage image(360, 270, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(38, 94, 160));
    painter.drawRoundedRect(QRectF(110, 60, 120, 160), 18, 18);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(38, 94, 160), 16));
    painter.drawEllipse(QRectF(210, 100, 60, 70));
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::callout));
    InterfaceComponents::useSecondaryTextColor(label);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QWidget* thumbnailsWindow(PhotoStore& store, QList<ProjectThumbnail*>& thumbnails)
{
    auto* window = new QWidget;
    window->setWindowTitle("Thumbnails");
    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);

    EditRecipe transparent;
    transparent.background = PhotoBackground::transparent;
    const struct {
        QString title;
        EditSnapshot edit;
    } samples[] = {
        { "Photo", EditSnapshot { "product", std::nullopt, EditRecipe {} } },
        { "Cut out, transparent", EditSnapshot { "product", QString("mug"), transparent } },
        { "Preview unavailable", EditSnapshot { "missing", std::nullopt, EditRecipe {} } },
    };
    int column = 0;
    for (const auto& sample : samples) {
        auto* thumbnail = new ProjectThumbnail(store, sample.edit, 480);
        thumbnail->setFixedSize(220, 165);
        thumbnails << thumbnail;
        grid->addWidget(thumbnail, 0, column);
        grid->addWidget(caption(sample.title), 1, column);
        ++column;
    }
    auto* board = new Checkerboard(16);
    board->setFixedSize(220, 165);
    grid->addWidget(board, 0, column);
    grid->addWidget(caption("Checkerboard"), 1, column);
    return window;
}

// A library page with the capsule of a running import, and one with the drop highlight and the
// capsule of photos being loaded from the picker.
QWidget* capsuleWindow(PhotoStore& busy, PhotoStore& idle)
{
    auto* window = new QWidget;
    window->setWindowTitle("Operation capsule");
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto* importPage = new QWidget;
    importPage->setFixedSize(460, 260);
    importPage->setAutoFillBackground(true);
    importPage->setBackgroundRole(QPalette::Base);
    new OperationStatus(busy, importPage);
    row->addWidget(importPage);

    auto* pickerPage = new QWidget;
    pickerPage->setFixedSize(460, 260);
    pickerPage->setAutoFillBackground(true);
    pickerPage->setBackgroundRole(QPalette::Base);
    auto* highlight = new InterfaceComponents::DropHighlight("Drop photos to add them", 12, pickerPage);
    highlight->setGeometry(16, 16, 428, 150);
    highlight->setShown(true);
    auto* picker = new OperationStatus(idle, pickerPage);
    picker->setImporting(true);
    row->addWidget(pickerPage);
    return window;
}

// A toolbar strip with the Add Photos menu, opened. The menu is its own popup window; it opens
// inside this window's area so the capture (taken from the screen) shows it.
QWidget* addPhotosWindow(PhotoStore& store, PhotoWindowBinding& binding)
{
    auto* window = new QWidget;
    window->setWindowTitle("Add Photos");
    window->setFixedSize(440, 150);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(12, 8, 12, 8);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    auto* menu = new AddPhotosMenu(store, binding);
    bar->addWidget(menu);
    column->addLayout(bar);
    column->addStretch();
    QTimer::singleShot(300, menu, [menu] {
        QMenu* items = menu->itemsMenu();
        items->popup(menu->mapToGlobal(QPoint(menu->width() - items->sizeHint().width(), menu->height() + 2)));
    });
    return window;
}

// A library page of eight products in the grid, two selected in the active window, one whose
// cut-out failed (the badge) and one with a name too long for its card.
QWidget* gridWindow(PhotoStore& store, PhotoWindowBinding& binding, LibraryContent*& content)
{
    auto* window = new QScrollArea;
    window->setWindowTitle("Photo grid");
    window->setWidgetResizable(true);
    window->setFrameShape(QFrame::NoFrame);
    window->resize(980, 640);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    content = new LibraryContent(store, binding, SamplePhotoLoader());
    layout->addWidget(content);
    window->setWidget(page);

    const QList<PhotoProject>& photos = store.library().projects;
    content->setProjects(photos);
    binding.update([&](PhotoWindowState& state) {
        state.selection = { photos[1].id, photos[2].id };
        state.anchor = photos[1].id;
        state.lead = photos[2].id;
    });
    PhotoStoreTestAccess::markNeedsAttention(store, { photos[4].id });
    return window;
}

// The library page in a window with its toolbar: eight products, two selected, while a photo
// file is dragged over the page (the drop highlight).
QWidget* gridPageWindow(PhotoStore& store, PhotoWindowBinding& binding, LibraryContent*& content)
{
    auto* window = new QMainWindow;
    auto* page = new LibraryGridPage(store, binding, SamplePhotoLoader());
    window->setCentralWidget(page);
    window->addToolBar(page->toolbar());
    page->toolbar()->show();
    window->setWindowTitle(page->windowTitle());
    QObject::connect(page, &QWidget::windowTitleChanged, window, &QWidget::setWindowTitle);
    window->resize(980, 700);
    content = page->content();

    const QList<PhotoProject>& photos = store.library().projects;
    binding.update([&](PhotoWindowState& state) {
        state.selection = { photos[1].id, photos[2].id };
        state.anchor = photos[1].id;
        state.lead = photos[2].id;
    });

    // A photo file hovering over the page.
    static QTemporaryDir dropped;
    const QString file = dropped.filePath("Dropped photo.png");
    QImage(64, 64, QImage::Format_RGB32).save(file, "PNG");
    QTimer::singleShot(200, page, [page, file] {
        static QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(file) });
        QDragEnterEvent enter(page->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &enter);
    });
    return window;
}

// The empty-library page of a store whose Documents access was refused, or not asked for yet.
QWidget* emptyLibraryWindow(PhotoStore& store, PhotoWindowBinding& binding)
{
    auto* window = new QWidget;
    window->setWindowTitle("Empty library");
    window->setAutoFillBackground(true);
    window->setBackgroundRole(QPalette::Base);
    window->resize(720, 520);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new LibraryContent(store, binding, SamplePhotoLoader()));
    return window;
}

// A folder of product pictures in the formats photos come in, beside files that are no photos (a
// drawing, a layered document, a note), which the importer leaves out.
QString productFolder()
{
    static QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("Spring collection"));
    const struct {
        const char* name;
        const char* format;
    } pictures[] = { { "Blue ceramic mug.jpg", "JPEG" }, { "Oak stool.png", "PNG" }, { "Linen cushion.bmp", "BMP" },
        { "Desk lamp.webp", "WEBP" }, { "Tea bowl.tiff", "TIFF" } };
    for (int i = 0; i < int(std::size(pictures)); ++i)
        QImage::fromData(productPhoto("PNG", QSize(480, 360), i * 40))
            .save(folder.filePath(QString::fromUtf8(pictures[i].name)), pictures[i].format);
    for (const char* other : { "Shop logo.svg", "Banner layers.psd", "Price list.txt" }) {
        QFile file(folder.filePath(QString::fromUtf8(other)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    return folder.path();
}

// The file importer open on that folder.
QWidget* fileImporterWindow()
{
    auto* dialog = new FileImportDialog;
    dialog->setDirectory(productFolder());
    dialog->resize(900, 480);
    return dialog;
}

// The photo picker as a logo is chosen with it: Qt's dialog where no desktop portal runs.
QWidget* logoPickerWindow()
{
    auto* parent = new QWidget;
    parent->resize(900, 480);
    DesktopPhotoPresenter().present(
        parent, { PhotoPickerRequest::Selection::single, 1, QStringLiteral("Choose a Logo") }, [](PickedPhotos) {});
    auto* dialog = parent->findChild<QFileDialog*>();
    // The gallery deletes its window itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setDirectory(productFolder());
    dialog->resize(900, 480);
    return dialog;
}

// A store over the real processor holding eight product photos.
std::unique_ptr<PhotoStore> productStore()
{
    const char* names[] = { "Blue ceramic mug", "Oak stool", "Linen cushion", "Desk lamp",
        "Hand-blown glass vase with a long name that does not fit its card", "Leather wallet", "Tea bowl",
        "Canvas tote" };
    auto storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 8; ++i) {
        const QString asset = QStringLiteral("product-%1").arg(i);
        storage->putAsset(asset, productPhoto("PNG", QSize(480, 360), i * 40));
        library.projects.append(PhotoProject(QUuid::createUuid(), names[i], asset, now.addSecs(-i)));
    }
    storage->setStored(library);
    return openStoreWithProcessor(storage);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("thumbnails");

    auto storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    storage->putAsset("product", productPhoto("PNG", QSize(360, 270)));
    storage->putAsset("mug", cutoutMug());
    std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);

    // A store over the test processor, held so that its import stays at the first of four
    // photos, a quarter done.
    auto heldProcessor = std::make_shared<InMemoryPhotoProcessor>();
    auto permissions = std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {
        { PermissionKit::SystemPermission::documentsFolder, { PermissionKit::PermissionState::granted, {} } } });
    PhotoStore busy(std::make_shared<InMemoryPhotoLibraryStorage>(), heldProcessor, permissions, nullptr,
        std::make_shared<RecordingSink>());
    drive(busy.load());

    QList<ProjectThumbnail*> thumbnails;
    QWidget* window = nullptr;
    PhotoWindowBinding binding;
    std::unique_ptr<PhotoStore> products;
    LibraryContent* content = nullptr;
    auto refusedPermissions
        = std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {
            { PermissionKit::SystemPermission::documentsFolder, { PermissionKit::PermissionState::denied, {} } } });
    PhotoStore refused(std::make_shared<InMemoryPhotoLibraryStorage>(), std::make_shared<InMemoryPhotoProcessor>(),
        refusedPermissions, nullptr, std::make_shared<RecordingSink>());
    auto undecidedPermissions = std::make_shared<PermissionKit::FixturePermissions>(
        PermissionKit::FixturePermissions::Entries { { PermissionKit::SystemPermission::documentsFolder,
            { PermissionKit::PermissionState::notDetermined, {} } } });
    PhotoStore undecided(std::make_shared<InMemoryPhotoLibraryStorage>(), std::make_shared<InMemoryPhotoProcessor>(),
        undecidedPermissions, nullptr, std::make_shared<RecordingSink>());
    std::function<bool()> listed = [] { return true; };
    if (sample == "add-photos") {
        window = addPhotosWindow(*store, binding);
    } else if (sample == "grid") {
        products = productStore();
        window = gridWindow(*products, binding, content);
    } else if (sample == "grid-page") {
        products = productStore();
        window = gridPageWindow(*products, binding, content);
    } else if (sample == "empty-refused") {
        drive(refused.load());
        window = emptyLibraryWindow(refused, binding);
    } else if (sample == "empty-welcome") {
        drive(undecided.load());
        window = emptyLibraryWindow(undecided, binding);
    } else if (sample == "file-importer" || sample == "logo-picker") {
        window = sample == "file-importer" ? fileImporterWindow() : logoPickerWindow();
        // The folder and the five pictures, once the dialog has read the folder.
        listed = [window] {
            const auto* view = window->findChild<QListView*>(QStringLiteral("listView"));
            return view && view->model()->rowCount(view->rootIndex()) == 6;
        };
    } else if (sample == "capsule") {
        heldProcessor->setHeld(true);
        busy.importPhotos({ PhotoImport::data("a", "1"), PhotoImport::data("b", "2"), PhotoImport::data("c", "3"),
            PhotoImport::data("d", "4") });
        window = capsuleWindow(busy, *store);
    } else {
        window = thumbnailsWindow(*store, thumbnails);
    }
    window->show();
    window->activateWindow();

    // Print the window id once everything has loaded and the fades have finished.
    GalleryHost::printWindowIdWhenReady(window, [&thumbnails, content, &listed] {
        if (!listed())
            return false;
        for (ProjectThumbnail* thumbnail : thumbnails)
            if (thumbnail->accessibilityValue() == "Loading")
                return false;
        return !(content && content->grid()->thumbnails().isLoading());
    });
    const int result = GalleryHost::run(app);
    delete window;
    // Let the held import end before its store goes.
    busy.cancel();
    heldProcessor->setHeld(false);
    for (int turn = 0; turn < 100 && busy.isBusy(); ++turn)
        app.processEvents(QEventLoop::AllEvents, 50);
    return result;
}
