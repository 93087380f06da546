// Shows one sample of the first-run window or the web sign-in's waiting panel on the in-memory
// account service, so it can be captured from a real display
// (Tools/render-halcyra-signin-screenshots does this under Xvfb). Samples: "intro", "signUp",
// "waiting", "noBrowser" (the panel when no browser opened the page). The X id of the window to capture is printed once
// it has been painted; the program ends after a minute or when standard input closes.
#include "FixtureWorld.h"
#include "GalleryHost.h"
#include "HalcyraFirstRunPresentation.h"
#include "HalcyraFirstRunScene.h"
#include "HalcyraSignInMethodsView.h"
#include "HalcyraWebAuthenticationSession.h"
#include "SystemSymbol.h"
#include "TextStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace HalcyraUI;

namespace {

// An app icon for the intro: a white photo symbol on an accent tile.
QIcon appIcon()
{
    QPixmap tile(192, 192);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InterfaceComponents::tintColor(QApplication::palette()));
    painter.drawRoundedRect(QRectF(8, 8, 176, 176), 40, 40);
    InterfaceComponents::SystemSymbol::paint(painter, QRectF(48, 48, 96, 96), QStringLiteral("photo"), Qt::white);
    return QIcon(tile);
}

HalcyraFirstRunIntro corviaIntro()
{
    return { QStringLiteral("Corvia"), QStringLiteral("Product photos ready for your listings in minutes."), appIcon(),
        {
            { QStringLiteral("photo"), QStringLiteral("Clean Backgrounds"),
                QStringLiteral("Lift the product off its background and place it on white or a colour of your shop.") },
            { QStringLiteral("sparkles"), QStringLiteral("AI Scenes"),
                QStringLiteral("Set the product on a generated tabletop that suits it.") },
            { QStringLiteral("square.and.arrow.up"), QStringLiteral("Sized for Every Shop"),
                QStringLiteral("Export every photo at the sizes the marketplaces ask for.") },
        } };
}

void printWhenPainted(QWidget* window)
{
    GalleryHost::printWindowIdAfter(GalleryHost::settleTime, window);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sample = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("intro");
    QTemporaryDir folder;

    HalcyraKit::HalcyraConfiguration configuration
        = HalcyraKit::HalcyraConfiguration::app(QStringLiteral("corvia"), HalcyraKit::HalcyraDistribution::developerID,
            QProcessEnvironment(), false, QStringLiteral("dev.trevik.corvia"));
    std::unique_ptr<HalcyraKit::Halcyra> halcyra = HalcyraKit::FixtureWorld::make(
        configuration, QProcessEnvironment(), Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));
    HalcyraFirstRunRecord record { QStringLiteral("corvia"),
        Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))) };
    HalcyraFirstRunPresentation presentation(record, QProcessEnvironment());
    // The waiting panel's browser is a page nobody opens here; in "noBrowser" no browser opens it.
    const bool noBrowser = sample == QStringLiteral("noBrowser");
    HalcyraWebAuthenticationSession session([noBrowser](const QUrl&, const std::function<void()>& failed) {
        if (noBrowser)
            failed();
    });

    HalcyraFirstRunScene scene(*halcyra, corviaIntro(), presentation, QStringLiteral("library"), {});
    scene.move(0, 0);
    scene.presentAtLaunch();
    if (sample != QStringLiteral("intro"))
        scene.findChild<QPushButton*>(QStringLiteral("halcyra.firstRun.next"))->click();

    if (sample == QStringLiteral("waiting") || noBrowser) {
        // The panel over a sign-up page, as after "Continue with …" on it.
        auto* form = scene.findChild<HalcyraSignInMethods*>();
        QTimer::singleShot(300, [&halcyra, &session, &scene, form] {
            const HalcyraKit::HalcyraWebSignIn request = halcyra->webSignIn();
            session.authenticate(request.url(), request.callback(), form);
            printWhenPainted(&scene);
        });
    } else {
        printWhenPainted(&scene);
    }

    const int status = GalleryHost::run(app);
    session.cancel();
    return status;
}
