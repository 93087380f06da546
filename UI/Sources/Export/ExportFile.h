#pragma once

#include "PhotoExportFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvia {

// One exported file as the save dialog receives it: the file the store wrote and the format it
// was written in. The receiver always gets a copy under the file's own name; the exported file
// stays where it is.
struct ExportFile {
    QString url;
    PhotoExportFormat format;

    // The one content type offered for the file: its format's.
    QString mimeType() const;
    // The file's own name, which the copy keeps unless the user types another.
    QString fileName() const;
    // The save dialog's filter for the format, such as "PNG image (*.png)".
    static QString nameFilter(PhotoExportFormat format);

    // One item per exported file, in order, each with `format`.
    static QList<ExportFile> items(const QStringList& urls, PhotoExportFormat format);

    bool operator==(const ExportFile&) const = default;
};

// What the user answers when copies would land on files that already exist.
enum class ExistingFilesAnswer { replace, keepBoth, cancel };

// The dialogs behind saving exported files; each returns none when the user cancels. One file
// is saved under a path the user picks, several go into a folder the user picks.
struct ExportFileDialogs {
    std::function<std::optional<QString>(const ExportFile& file)> chooseFile;
    std::function<std::optional<QString>(const QList<ExportFile>& files)> chooseFolder;
    // Asked once, with the names of the files in the way, before anything is copied.
    std::function<ExistingFilesAnswer(const QStringList& existing)> askAboutExisting;

    // The desktop's: a save dialog filtered to the format, a folder dialog and a question box,
    // all over `parent`.
    static ExportFileDialogs desktop(QWidget* parent);
};

// Where each file's copy goes: `chosen` itself for a single file, else the file's own name
// inside the folder `chosen`.
QStringList exportDestinations(const QList<ExportFile>& files, const QString& chosen);

// The first of "Mug 2.png", "Mug 3.png", ... beside `path` that does not exist yet.
QString freeFileName(const QString& path);

// Copies each file to its destination, in order. An existing destination is overwritten only
// with `replace` (the new copy is written beside it and renamed over it, so a failure leaves
// the old file whole); otherwise the copy takes a free name next to it. Throws an error naming
// the file and the folder when a copy cannot be made; copies made before it stay.
void copyExportedFiles(const QList<ExportFile>& files, const QStringList& destinations, bool replace);

} // namespace corvia
