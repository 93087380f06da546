// Shows the application's windows as start-up wires them, over a sample library, so they can be
// captured from a real display (render-shell-screenshots does this under Xvfb). Usage:
//   ShellGallery library|settings|no-mail
// The window's X id is printed once it has been painted and its thumbnails have had time to
// load; the program ends after a minute or when standard input closes.
#include "CorviaApp.h"
#include "CorviaScenes.h"
#include "GalleryHost.h"
#include "LibraryWindow.h"
#include "LinkHandoffAlert.h"
#include "PhotoCommands.h"
#include "PhotoProcessor.h"
#include "PhotoSettingsView.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "ShellTestSupport.h"
#include "StoreTestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Five products, two templates, the second chosen for new photos, exports as JPEG; the library
// in the user's Documents on this computer.
std::shared_ptr<GatedStorage> sampleStorage()
{
    const char* names[] = { "Blue ceramic mug", "Oak stool", "Linen cushion", "Desk lamp", "Glass vase" };
    auto storage = std::make_shared<GatedStorage>();
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5; ++i) {
        const QString asset = QStringLiteral("product-%1").arg(i);
        storage->inner().putAsset(asset, productPhoto("PNG", QSize(480, 360), i * 45));
        library.projects.append(PhotoProject(QUuid::createUuid(), names[i], asset, now.addSecs(-i * 3600)));
    }
    EditRecipe peach;
    peach.background = PhotoBackground::peach;
    library.templates = { PhotoTemplate { QUuid::createUuid(), "Peach studio", peach, now.addDays(-2) },
        PhotoTemplate { QUuid::createUuid(), "Marketplace white", EditRecipe(), now.addDays(-1) } };
    library.settings.exportFormat = PhotoExportFormat::jpeg;
    library.settings.newPhotoTemplate = library.templates[1].id;
    storage->inner().setStored(library);
    storage->inner().setStatus({ PhotoLibraryLocation::device, 0,
        QDir::homePath() + QStringLiteral("/Documents/Corvia/Corvia Library.corvialibrary") });
    return storage;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvia"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("library");

    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    const std::shared_ptr<GatedStorage> storage = sampleStorage();
    recorded.steps.makeStorage = [storage](const LibraryPlacement&, const StartupEnvironment&) { return storage; };
    recorded.steps.makeProcessor = [] { return std::make_shared<PhotoProcessor>(); };
    CorviaApp corvia(QProcessEnvironment(), recorded.steps);
    CorviaScenes scenes(corvia);
    scenes.launch();
    drive(corvia.store().whenIdle());

    QWidget* window = scenes.lastActiveLibraryWindow();
    if (sample == QLatin1String("settings")) {
        window = scenes.openSettings();
        window->move(120, 80);
    }
    window->activateWindow();
    if (sample == QLatin1String("no-mail")) {
        // What "Email Corvia Team…" shows where no e-mail program takes the link.
        auto* alert = new LinkHandoffAlert(PhotoCommands::supportLink(), window);
        alert->open();
        window = alert;
    }

    GalleryHost::printWindowIdAfter(2500, window);
    return GalleryHost::run(app);
}
