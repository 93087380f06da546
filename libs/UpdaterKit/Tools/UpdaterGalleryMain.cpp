// Shows the software-update windows with sample content so they can be captured from a real
// display (Tools/render-updater-screenshots does this under Xvfb).
// Usage: UpdaterGallery picker|found|downloading|ready|confirm
// The window's X id is printed once it has been painted; the program ends after a minute or
// when standard input closes.
#include "GalleryHost.h"
#include "StandardUpdaterUserDriver.h"
#include "UpdateChannelPicker.h"
#include "UpdateConfirmationAlert.h"
#include "UpdaterController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace UpdaterKit;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Corvia"));
    // With no argument, which stays empty and fails the check below.
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList samples { "picker", "found", "downloading", "ready", "confirm" };
    if (!samples.contains(which)) {
        std::fprintf(stderr, "usage: UpdaterGallery picker|found|downloading|ready|confirm\n");
        return 2;
    }

    // The defaults live in a temporary folder removed at exit.
    const QTemporaryDir folder;
    UpdateState state;
    // Built from an empty bundle with startingUpdater false, so no updater runs. It exists only
    // for the picker and to hold the chosen channel.
    UpdaterController controller(Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))),
        UpdateBundle {}, UpdaterPresentation::standard, &state, nullptr, false);
    // Makes the picker sample show "Latest" rather than the default.
    controller.setChannel(UpdateChannel::latest);
    // A driver of its own, separate from the controller, fed sample events directly.
    StandardUpdaterUserDriver driver;
    UpdateItem item;
    item.buildVersion = QStringLiteral("251");
    item.displayVersion = QStringLiteral("2.5");
    item.fileURL = QUrl(QStringLiteral("https://updates.example.com/corvia/Corvia-2.5.tar.gz"));

    QWidget* window = nullptr;
    std::unique_ptr<QWidget> pickerWindow;
    if (which == u"picker") {
        pickerWindow = std::make_unique<QWidget>();
        pickerWindow->setWindowTitle(QStringLiteral("Update channel"));
        auto* column = new QVBoxLayout(pickerWindow.get());
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(new UpdateChannelPicker(controller, QStringLiteral("updates.channel")));
        pickerWindow->setMinimumWidth(320);
        pickerWindow->adjustSize();
        pickerWindow->show();
        window = pickerWindow.get();
    } else if (which == u"found") {
        // The reply ignores the user's choice; the window is only for display.
        driver.showUpdateFound(item, UpdateStage::notDownloaded, UpdateReply<UpdateChoice>([](UpdateChoice) {}));
        window = driver.currentMessage();
    } else if (which == u"downloading") {
        driver.showDownloadInitiated([] {});
        // 19,000,000 of 48,330,112 bytes, so the bar shows about 39 %.
        driver.showDownloadDidReceiveExpectedContentLength(48'330'112);
        driver.showDownloadDidReceiveData(19'000'000);
        window = driver.currentProgress();
    } else if (which == u"ready") {
        driver.showReadyToInstallAndRelaunch(UpdateReply<UpdateChoice>([](UpdateChoice) {}));
        window = driver.currentMessage();
    }
    if (window)
        window->move(0, 0);

    // Prints the window's id after 800 ms. For "confirm" no window was made here, so the active
    // modal widget, which is the confirmation alert, is used.
    GalleryHost::printWindowIdAfter(800, [window] { return window ? window : QApplication::activeModalWidget(); });
    // Queued so the alert opens once the event loop is running. The alert's call blocks until the
    // alert closes, after which the application quits.
    if (which == u"confirm")
        QTimer::singleShot(0, [&app] {
            defaultUpdateConfirmation()(QStringLiteral("2.5"), [](bool) {});
            app.quit();
        });
    return GalleryHost::run(app);
}
