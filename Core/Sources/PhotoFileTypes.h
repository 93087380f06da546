#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QMimeType;

namespace corvia {

// One kind of picture file a photo can be read from.
struct PhotoFileType {
    // Its freedesktop.org MIME type; the type's aliases name the same kind, and the shared MIME
    // database's patterns for it are the file names it goes by.
    QString mimeType;
    // The names Qt's image reader gives the format when it reads it; none for the HEIF family,
    // which libheif reads.
    QList<QByteArray> qtFormats;

    bool operator==(const PhotoFileType&) const = default;
};

// The picture files a photo can come from: the image decoder reads these and refuses all else,
// and every way photos come in (the picker and the import dialog, drops, paste, folders searched
// for images) offers or takes exactly these, so nothing that is offered is refused on reading.
namespace PhotoFileTypes {

// JPEG, PNG, HEIC/HEIF, AVIF, WebP, TIFF, GIF and BMP.
const QList<PhotoFileType>& all();

// Whether data that Qt's reader names `format` is read through that reader.
bool readsWithQt(const QByteArray& format);

// Whether a file of `type` (by its name or an alias) is one of these.
bool contains(const QMimeType& type);

// The MIME types, one per kind, in the table's order.
QStringList mimeTypes();

// A file dialog's patterns: the MIME database's for each type, in the table's order.
QStringList namePatterns();

// A file dialog's filter offering these files: "Images (*.jpg *.jpeg …)".
QString nameFilter();

} // namespace PhotoFileTypes

} // namespace corvia
