/*
 * Serves dragged photos as MIME data in two formats: newline-joined encoded references, which
 * references() decodes back, and a text/uri-list of files that each item produces only when that
 * format is asked for. With no items it offers no format at all.
 */
#include "PhotoItem.h"

#include "UnifiedLog.h"

#include <QUrl>

#include <exception>

namespace corvia {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

const QLoggingCategory& transferLog()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.corvia"), QStringLiteral("transfer"));
}

} // namespace

PhotoDragData::PhotoDragData(QList<PhotoItem> items)
    : m_items(std::move(items))
{
}

QList<PhotoReference> PhotoDragData::references(const QMimeData& data)
{
    if (!data.hasFormat(PhotoReference::mimeType()))
        return {};
    QList<PhotoReference> references;
    const QList<QByteArray> lines = data.data(PhotoReference::mimeType()).split('\n');
    // One line that fails to decode discards the whole list, so a reader never gets a partial
    // drag.
    try {
        for (const QByteArray& line : lines)
            references.append(PhotoReference::decoded(line));
    } catch (const std::exception&) {
        return {};
    }
    return references;
}

bool PhotoDragData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QStringList PhotoDragData::formats() const
{
    // An empty drag lists nothing, so hasFormat is false for every type.
    if (m_items.isEmpty())
        return {};
    return { PhotoReference::mimeType(), uriListType };
}

QVariant PhotoDragData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (m_items.isEmpty())
        return {};
    if (mimeType == PhotoReference::mimeType()) {
        QList<QByteArray> lines;
        for (const PhotoItem& item : m_items)
            lines.append(item.reference.encoded());
        return lines.join('\n');
    }
    if (mimeType != uriListType)
        return {};
    // QMimeData turns these bytes into URLs for readers in this process, and the platform
    // sends them as they are to other applications.
    QByteArray list;
    // If any item fails to produce its file, the whole list is dropped after a warning, rather
    // than handing over only some of the files.
    try {
        for (const PhotoItem& item : m_items)
            list += QUrl::fromLocalFile(item.fileNow()).toEncoded() + "\r\n";
    } catch (const std::exception& error) {
        qCWarning(transferLog()) << "Dragged photo could not be rendered:" << error.what();
        return {};
    }
    return list;
}

} // namespace corvia
