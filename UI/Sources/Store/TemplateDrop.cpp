#include "TemplateDrop.h"

#include "PhotoImport.h"
#include "PhotoItem.h"

#include <QFileInfo>
#include <QUrl>

namespace corvia {

QStringList photoFileUrls(const QMimeData& data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A single file is an image by the same rule the import applies to picked files.
        if (QFileInfo(path).isDir() || !PhotoImport::files({ path }).isEmpty())
            paths.append(path);
    }
    return paths;
}

QList<TemplateDrop> templateDrops(const QMimeData& data)
{
    QList<TemplateDrop> drops;
    const QList<PhotoReference> references = PhotoDragData::references(data);
    if (!references.isEmpty()) {
        for (const PhotoReference& reference : references)
            drops.append(reference);
        return drops;
    }
    try {
        for (const QString& path : photoFileUrls(data)) {
            if (QFileInfo(path).isDir())
                drops.append(ReceivedPhotos::fromFolder(path));
            else
                drops.append(ReceivedPhotos::fromImage(path));
        }
    } catch (...) {
        // The drop fails as a whole, so the copies already made for the items before the one
        // that failed will never be imported: they go now rather than at the next start.
        for (const TemplateDrop& drop : std::as_const(drops))
            if (const auto* received = std::get_if<ReceivedPhotos>(&drop))
                ReceivedPhotos::Inbox::discard(received->files);
        throw;
    }
    return drops;
}

} // namespace corvia
