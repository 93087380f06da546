// Shows one handoff alert as the watcher puts it up, over the fixture account service, so it can
// be captured from a real display (Tools/render-handoff-screenshots does this under Xvfb).
// Argument: "switch" (signed in, a link for another account), "signIn" (signed out) or "error"
// (an expired link). The alert's X id is printed once it has been painted; the program ends
// after a minute or when standard input closes.
#include "FixtureWorld.h"
#include "GalleryHost.h"
#include "Halcyra.h"
#include "HalcyraAppKitLinks.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace HalcyraUI;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("switch");

    QTemporaryDir folder;
    HalcyraKit::HalcyraConfiguration configuration;
    configuration.appID = QStringLiteral("corvia");
    configuration.clientID = QStringLiteral("com.vexlo.corvia");
    QProcessEnvironment environment;
    if (sample == QStringLiteral("switch"))
        environment.insert(
            QStringLiteral("TREVIK_AX_HALCYRA_ACCOUNT"), QStringLiteral("mira.tallis@example-shop.co.uk"));
    std::unique_ptr<HalcyraKit::Halcyra> halcyra = HalcyraKit::FixtureWorld::make(
        configuration, environment, Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    halcyra->start();

    QWidget window;
    window.resize(900, 600);
    window.move(0, 0);
    window.show();
    halcyraLinks(&window, *halcyra);

    HalcyraAppKitLinks::setAlertHook([&app](QMessageBox& alert) {
        alert.move(120, 80);
        GalleryHost::printWindowIdAfter(800, &alert);
        QObject::connect(&alert, &QDialog::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    });

    const QString code = sample == QStringLiteral("error")
        ? QStringLiteral("expired")
        : QStringLiteral("handoff:jonas.weber+studio@example-shop.co.uk");
    QTimer::singleShot(200, [&halcyra, code] {
        halcyra->handle(QStringLiteral("https://halcyra.app/open/com.vexlo.corvia#code=") + code);
    });
    return GalleryHost::run(app);
}
