#include "PhotoFileTypes.h"

#include <QMimeDatabase>

#include <algorithm>

namespace corvia {

namespace PhotoFileTypes {

const QList<PhotoFileType>& all()
{
    // Qt's readers here open many more formats (SVG, icons, TGA, Netpbm, …). Those are no photo
    // formats and stay out, as do formats no reader here opens (Photoshop, EPS, RAW).
    static const QList<PhotoFileType> types {
        { QStringLiteral("image/jpeg"), { "jpeg", "jpg" } },
        { QStringLiteral("image/png"), { "png" } },
        { QStringLiteral("image/heif"), {} },
        { QStringLiteral("image/avif"), {} },
        { QStringLiteral("image/webp"), { "webp" } },
        { QStringLiteral("image/tiff"), { "tiff", "tif" } },
        { QStringLiteral("image/gif"), { "gif" } },
        { QStringLiteral("image/bmp"), { "bmp" } },
    };
    return types;
}

bool readsWithQt(const QByteArray& format)
{
    const QList<PhotoFileType>& types = all();
    return std::any_of(
        types.begin(), types.end(), [&format](const PhotoFileType& type) { return type.qtFormats.contains(format); });
}

bool contains(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    // The database answers an alias ("image/heic") with the type's own name.
    static const QMimeDatabase database;
    const QList<PhotoFileType>& types = all();
    return std::any_of(types.begin(), types.end(), [&type](const PhotoFileType& listed) {
        return database.mimeTypeForName(listed.mimeType).name() == type.name();
    });
}

QStringList mimeTypes()
{
    QStringList names;
    for (const PhotoFileType& type : all())
        names.append(type.mimeType);
    return names;
}

QStringList namePatterns()
{
    static const QMimeDatabase database;
    QStringList patterns;
    for (const PhotoFileType& type : all())
        for (const QString& pattern : database.mimeTypeForName(type.mimeType).globPatterns())
            if (!patterns.contains(pattern))
                patterns.append(pattern);
    return patterns;
}

QString nameFilter()
{
    return QStringLiteral("Images (%1)").arg(namePatterns().join(QLatin1Char(' ')));
}

} // namespace PhotoFileTypes

} // namespace corvia
