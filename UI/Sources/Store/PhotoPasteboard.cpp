#include "PhotoPasteboard.h"

#include "PhotoImport.h"
#include "TemplateDrop.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <variant>

namespace corvia {

namespace {

const QString pngType = QStringLiteral("image/png");

// What follows "Pasted Photo." for data of this type.
QString fileExtension(const QString& type)
{
    static const QMimeDatabase types;
    const QString suffix = types.mimeTypeForName(type).preferredSuffix();
    return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

} // namespace

QStringList PhotoPasteboard::imageTypes()
{
    return { pngType, QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"), QStringLiteral("image/heic"),
        QStringLiteral("image/heif") };
}

QCoro::Task<> PhotoPasteboard::copy(QList<PhotoItem> items)
{
    // The clipboard keeps no count of its changes. Instead the copy empties it by putting an
    // empty data object of its own there, and later checks that this very object is still the
    // clipboard's content. Any write since, from this process or (on X11) any other program,
    // replaces it; Qt deletes a replaced object, which clears the guarded pointer, so a new
    // object at the same address cannot pass for it. A plain clear() would not do: on X11 the
    // notice of our own clearing arrives later and would look like someone else's change.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QPointer<QMimeData> placeholder = new QMimeData;
    clipboard->setMimeData(placeholder);

    QList<QUrl> urls;
    for (const PhotoItem& item : items) {
        QCoro::Task<QString> rendering = item.file();
        const QString path = co_await rendering;
        urls.append(QUrl::fromLocalFile(path));
    }
    // The GUI thread was free while the files were rendered: whatever the user (or another
    // application) put on the clipboard meanwhile is newer than this copy and stays.
    if (!placeholder || QGuiApplication::clipboard()->mimeData() != placeholder)
        co_return;

    auto* data = new QMimeData;
    data->setUrls(urls);
    if (urls.size() == 1) {
        QFile file(urls.first().toLocalFile());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                data->setData(pngType, bytes);
        }
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QList<ReceivedPhotos> PhotoPasteboard::received()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    const QStringList paths = photoFileUrls(*data);
    if (!paths.isEmpty()) {
        QStringList files;
        for (const PhotoImport& item : PhotoImport::files(paths))
            files.append(std::get<PhotoImport::File>(item.source).path);
        if (files.isEmpty())
            return {};
        return { ReceivedPhotos { ReceivedPhotos::Inbox::keep(files) } };
    }
    for (const QString& type : imageTypes()) {
        if (!data->hasFormat(type))
            continue;
        const QByteArray bytes = data->data(type);
        if (bytes.isEmpty())
            return {};
        const QString name = QStringLiteral("Pasted Photo.") + fileExtension(type);
        return { ReceivedPhotos { { ReceivedPhotos::Inbox::keep(bytes, name) } } };
    }
    return {};
}

bool PhotoPasteboard::holdsPhotos()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    if (!photoFileUrls(*data).isEmpty())
        return true;
    const QStringList types = imageTypes();
    return std::any_of(types.begin(), types.end(), [data](const QString& type) { return data->hasFormat(type); });
}

} // namespace corvia
