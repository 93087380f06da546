#include "FeedbackPasteboard.h"

#include "FeedbackPreparation.h"

#include <QFile>
#include <QMimeData>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace SkerrowUI::FeedbackPasteboard {

namespace {

// A format of `kind`: by the MIME database, or by its family prefix for a type the database
// doesn't know (a source may name its own "image/x-…" type).
bool conforms(const QString& format, FeedbackMedia::Kind kind)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(format);
    if (type.isValid())
        return FeedbackMedia::kind(type) == kind;
    return format.startsWith(kind == FeedbackMedia::Kind::video ? QLatin1String("video/") : QLatin1String("image/"));
}

// Ours for the types we send, else the type's own; "mov" for a movie and "img" for a picture
// whose type has none.
QString extensionOf(const QString& format, FeedbackMedia::Kind kind)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(format);
    const QString fallback = kind == FeedbackMedia::Kind::video ? QStringLiteral("mov") : QStringLiteral("img");
    if (!type.isValid())
        return fallback;
    // The type table answers "img" for a type without an extension of its own.
    const QString extension = FeedbackMedia::preferredExtension(type);
    return extension == QLatin1String("img") ? fallback : extension;
}

// The one piece of media the non-URL data of a drop or paste stands for: movies before images.
std::optional<MediaData> mediaOf(const QMimeData& data)
{
    const QStringList formats = data.formats();
    for (FeedbackMedia::Kind kind : { FeedbackMedia::Kind::video, FeedbackMedia::Kind::image }) {
        for (const QString& format : formats) {
            if (!conforms(format, kind))
                continue;
            // Only the first format of the kind is read; empty data ends the search.
            QByteArray bytes = data.data(format);
            if (bytes.isEmpty())
                return std::nullopt;
            return MediaData { std::move(bytes), extensionOf(format, kind) };
        }
    }
    return std::nullopt;
}

std::optional<FeedbackPick> writeNow(const MediaData& media)
{
    const QString path = FeedbackFiles::incoming().file(media.extension);
    try {
        FeedbackFiles::prepareParent(path);
    } catch (const FeedbackFilesError&) {
        return std::nullopt;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(media.bytes) == media.bytes.size()
        && file.flush()) {
        file.close();
        return FeedbackPick { path, true };
    }
    // Nothing refers to a partial file; it would wait for the next run's sweep otherwise.
    file.close();
    QFile::remove(path);
    return std::nullopt;
}

QCoro::Task<std::vector<FeedbackPick>> collect(
    std::vector<FeedbackPick> picked, std::optional<MediaData> media, QThreadPool* pool)
{
    if (media) {
        QCoro::Task<std::optional<FeedbackPick>> writing = write(std::move(*media), pool);
        const std::optional<FeedbackPick> written = co_await writing;
        if (written)
            picked.push_back(*written);
    }
    co_return picked;
}

} // namespace

bool offersMedia(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (!urls.isEmpty())
        return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(), [](const QString& format) {
        return conforms(format, FeedbackMedia::Kind::image) || conforms(format, FeedbackMedia::Kind::video);
    });
}

QCoro::Task<std::vector<FeedbackPick>> picks(const QMimeData& data, QThreadPool* pool)
{
    // Everything is read here, before the first suspension; the task keeps only values.
    if (data.hasUrls())
        return collect(picks(mediaFiles(data)), std::nullopt, pool);
    return collect({}, mediaOf(data), pool);
}

QStringList mediaFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && FeedbackMedia::kind(url.toLocalFile()))
            files.append(url.toLocalFile());
    return files;
}

std::vector<FeedbackPick> picks(const QStringList& files)
{
    std::vector<FeedbackPick> picked;
    picked.reserve(std::size_t(files.size()));
    for (const QString& file : files)
        picked.push_back(FeedbackPick { file, false });
    return picked;
}

std::optional<MediaData> imageData(const QMimeData& data)
{
    for (const QString& type : imageTypes) {
        if (!data.hasFormat(type))
            continue;
        QByteArray bytes = data.data(type);
        if (!bytes.isEmpty())
            return MediaData { std::move(bytes), extensionOf(type, FeedbackMedia::Kind::image) };
    }
    return std::nullopt;
}

bool holdsMedia(const QMimeData& data)
{
    if (!mediaFiles(data).isEmpty())
        return true;
    return std::any_of(
        imageTypes.begin(), imageTypes.end(), [&data](const QString& type) { return data.hasFormat(type); });
}

QCoro::Task<std::optional<FeedbackPick>> write(MediaData media, QThreadPool* pool)
{
    QFuture<std::optional<FeedbackPick>> writing = QtConcurrent::run(
        pool ? pool : QThreadPool::globalInstance(), [media = std::move(media)] { return writeNow(media); });
    const std::optional<FeedbackPick> written = co_await writing;
    co_return written;
}

} // namespace SkerrowUI::FeedbackPasteboard
