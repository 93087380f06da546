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
    for (const QString& path : photoFileUrls(data)) {
        if (QFileInfo(path).isDir())
            drops.append(ReceivedPhotos::fromFolder(path));
        else
            drops.append(ReceivedPhotos::fromImage(path));
    }
    return drops;
}

} // namespace corvia
