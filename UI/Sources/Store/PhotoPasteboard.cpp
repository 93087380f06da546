#include "PhotoPasteboard.h"

#include "PhotoImport.h"
#include "TemplateDrop.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QMimeData>
#include <QUrl>

#include <variant>

namespace corvia {

namespace {

const QString pngType = QStringLiteral("image/png");

// The clipboard keeps no count of its changes, so one is kept here: every change of the
// clipboard selection, our own included, raises it. The connection is made on first use and
// again if the application (and with it the clipboard) was replaced.
quint64 changeCount()
{
    static quint64 count = 0;
    static QMetaObject::Connection connection;
    if (!connection) {
        connection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++count;
        });
    }
    return count;
}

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
    QClipboard* clipboard = QGuiApplication::clipboard();
    changeCount();
    clipboard->clear();
    const quint64 kept = changeCount();

    QList<QUrl> urls;
    for (const PhotoItem& item : items) {
        QCoro::Task<QString> rendering = item.file();
        const QString path = co_await rendering;
        urls.append(QUrl::fromLocalFile(path));
    }
    // The GUI thread was free while the files were rendered: whatever the user (or another
    // application) put on the clipboard meanwhile is newer than this copy and stays.
    if (changeCount() != kept)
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
    clipboard->setMimeData(data);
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
