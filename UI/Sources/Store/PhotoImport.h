#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace corvia {

// One photo to import: the name the new photo gets and where its encoded bytes come from.
// Picked, dropped and pasted files arrive as `File` sources; photos handed over in memory (the
// system photo picker, the sample photos) as bytes.
struct PhotoImport {
    // A file on disk, by absolute path. It is read only when the import reaches it.
    struct File {
        QString path;
        bool operator==(const File&) const = default;
    };
    // Bytes in memory or a file, in that order.
    using Source = std::variant<QByteArray, File>;

    // A file larger than this is refused from its size alone, without being read.
    static constexpr qint64 maximumFileSize = 80'000'000;

    QString name;
    Source source;

    static PhotoImport data(const QString& name, const QByteArray& bytes) { return { name, bytes }; }
    // A file item named by the file-name rule.
    static PhotoImport file(const QString& path) { return { nameOfFile(path), File { path } }; }

    // The display name for a file: its file name without the last extension, so
    // "IMG_0042.HEIC" gives "IMG_0042", "shoe.side.png" gives "shoe.side" and a name without
    // an extension stays as it is.
    static QString nameOfFile(const QString& path);

    // Turns picked or dropped paths into file items, in input order. A folder is replaced by
    // the images found in it at any depth, in natural order of their full paths (digits by
    // value, case ignored: ".../a2.jpg" before ".../a10.jpg"); hidden entries and everything
    // inside packages are left out, and a package given directly is skipped whole. An image is
    // a file of one of the types the decoder reads (PhotoFileTypes); anything else (a drawing,
    // a layered document, a text) is dropped silently. A path that cannot be inspected counts
    // as an image when its extension names such a type, so a missing "x.jpg" becomes an item
    // whose read fails later. Never fails.
    static QList<PhotoImport> files(const QStringList& paths);

    // The item's encoded bytes: the bytes themselves, or the whole file. A file whose size is
    // known and above 80,000,000 bytes is refused with PhotoError::processing
    // "<file name> is larger than 80 MB." before anything is read. Failing to learn the size
    // or to read the file throws PhotoError::processing naming the file and the reason.
    // Blocking: call it off the GUI thread for files.
    QByteArray readData() const;

    bool operator==(const PhotoImport&) const = default;
};

} // namespace corvia
