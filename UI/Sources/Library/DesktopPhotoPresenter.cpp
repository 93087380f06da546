#include "DesktopPhotoPresenter.h"

#include "FileChooserPortal.h"
#include "FileImportDialog.h"
#include "PhotoFileTypes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWidget>

namespace corvia {

namespace {

PickedPhotos pickedFiles(const QStringList& paths)
{
    PickedPhotos items;
    for (const QString& path : paths)
        items.append(std::make_shared<PickedPhotoFile>(path));
    return items;
}

// The portal names a window by its X11 id; on other platforms it goes without a parent.
QString portalParent(QWidget* parent)
{
    if (!parent || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(parent->window()->winId(), 16);
}

} // namespace

QString DesktopPhotoPresenter::picturesFolder()
{
    // Qt's dialog opened on a folder that is not there offers the folder's name as the file
    // to choose; the home folder is the better start then.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void DesktopPhotoPresenter::present(
    QWidget* parent, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen)
{
    if (!FileChooserPortal::isAvailable()) {
        presentDialog(parent, request, std::move(chosen));
        return;
    }
    auto* portal = new FileChooserPortal(QDBusConnection::sessionBus(), parent);
    QObject::connect(portal, &FileChooserPortal::chosen, portal, [portal, chosen](const QStringList& paths) {
        portal->deleteLater();
        chosen(pickedFiles(paths));
    });
    QObject::connect(portal, &FileChooserPortal::unavailable, portal, [portal, parent, request, chosen] {
        portal->deleteLater();
        presentDialog(parent, request, chosen);
    });
    portal->open({ request.title, request.selection == PhotoPickerRequest::Selection::multiple, picturesFolder(),
        QStringLiteral("Images"), PhotoFileTypes::mimeTypes(), portalParent(parent) });
}

void DesktopPhotoPresenter::presentDialog(
    QWidget* parent, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen)
{
    auto* dialog = new QFileDialog(parent, request.title, picturesFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.selection == PhotoPickerRequest::Selection::multiple ? QFileDialog::ExistingFiles
                                                                                     : QFileDialog::ExistingFile);
    dialog->setNameFilter(PhotoFileTypes::nameFilter());
    // The filter reads "Images": its dozen patterns would not fit the dialog's width.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    fitDetailColumns(dialog);
    dialog->setObjectName(QStringLiteral("corvia.photoPicker"));
    // `finished` comes once for either button, so the picker always hears back.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        chosen(result == QDialog::Accepted ? pickedFiles(dialog->selectedFiles()) : PickedPhotos {});
    });
    dialog->open();
}

} // namespace corvia
