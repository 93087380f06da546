#pragma once

#include "ExportedPhoto.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace corvia {

// The folder under which the library storage writes export files. Each export gets a new
// subfolder of its own, so files of two exports never meet and a failed export can be removed
// whole. A plain value that blocks while it writes; the storage runs it on its queue.
class ExportFolder {
public:
    explicit ExportFolder(QString root);

    const QString& root() const { return m_root; }

    // Writes each photo into a new subfolder, named from the photo's name (see fileName),
    // numbered "1 ", "2 "... when there are several, with the format's extension, and returns
    // the files in order. Throws Platform::CancellationError when `stop` is requested before a
    // file and PhotoError::processing when a file cannot be written; either way the
    // subfolder is removed.
    QStringList write(const QList<ExportedPhoto>& photos, const std::stop_token& stop) const;

    // Deletes every earlier export with the folder itself.
    void clear() const;

    // The stem of an export file: the name's letters, marks, digits, spaces, "-" and "_",
    // trimmed of spaces, cut to 80 user-perceived characters; "Product photo" when nothing is
    // left.
    static QString fileName(const QString& name);

private:
    QString m_root;
};

} // namespace corvia
