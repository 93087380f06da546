/*
 * Saves copies of exported image files where the user picks, using desktop dialogs bundled as
 * callbacks in ExportFileDialogs. One file goes to a path from a save dialog; several go into a
 * folder from a folder dialog. A question box asks once about files already in the way.
 * exportDestinations turns the user's choice into one path per file, and copyExportedFiles then
 * copies each file in order: straight to a free path, over an existing file through a temporary
 * one, or under a numbered free name. Every copy failure becomes a std::runtime_error whose
 * message names the file and its folder.
 */
#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace corvia {

namespace {

// 1 << 20 is 1,048,576 bytes read per step, so a large image is never held whole in memory.
constexpr qint64 copyChunk = 1 << 20;

// The message names only the file and its immediate folder, not the full path: a destination
// ".../Pictures/Mug.png" gives "“Mug.png” couldn’t be saved in “Pictures”." followed by Qt's
// reason.
[[noreturn]] void failCopy(const QString& destination, const QString& reason)
{
    const QFileInfo info(destination);
    const QString message = QStringLiteral("“%1” couldn’t be saved in “%2”. %3")
                                .arg(info.fileName(), QDir(info.absolutePath()).dirName(), reason);
    throw std::runtime_error(message.toStdString());
}

// Writes a copy of `source` over `destination` through a file written beside it and renamed at
// the end, so the old file stays whole until the copy is complete.
void replaceWithCopy(const QString& source, const QString& destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        failCopy(destination, input.errorString());
    // QSaveFile writes into a temporary file and replaces the destination only at commit(); if
    // failCopy throws before then, the temporary file is discarded and the old file is left
    // untouched.
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        failCopy(destination, output.errorString());
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(copyChunk);
        // An empty read is a failure only when the device reports an error; otherwise the loop
        // runs until atEnd().
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            failCopy(destination, input.errorString());
        // A short write counts as a failure, so a full disk surfaces here rather than at commit.
        if (output.write(chunk) != chunk.size())
            failCopy(destination, output.errorString());
    }
    if (!output.commit())
        failCopy(destination, output.errorString());
}

// Used for destinations that were found free, so the copy goes straight to its final name with no
// temporary file.
void copyBeside(const QString& source, const QString& destination)
{
    QFile input(source);
    // QFile::copy never overwrites: when a file of that name appears meanwhile it fails.
    if (!input.copy(destination))
        failCopy(destination, input.errorString());
}

QString startFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

std::optional<QString> chooseFileIn(QWidget* parent, const ExportFile& file)
{
    // The suggested path is the file's own name inside the Pictures folder; the filter shows only
    // files of the export's format.
    QFileDialog dialog(parent, QStringLiteral("Save"), QDir(startFolder()).filePath(file.fileName()),
        ExportFile::nameFilter(file.format));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is added only when the user types a name without one.
    dialog.setDefaultSuffix(fileExtension(file.format));
    // Files in the way are asked about once, in the same words for one file and for several.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Closing the dialog, or accepting it with nothing selected, means no save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> chooseFolderIn(QWidget* parent)
{
    const QString folder
        = QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a Folder for the Photos"), startFolder());
    // getExistingDirectory returns an empty string when cancelled, which becomes none here.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

ExistingFilesAnswer askIn(QWidget* parent, const QStringList& existing)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::WindowModal);
    // One file is named in the text; several are counted, with their names one per line in the
    // details.
    if (existing.size() == 1) {
        box.setText(QStringLiteral("“%1” already exists. Do you want to replace it?").arg(existing.constFirst()));
    } else {
        box.setText(QStringLiteral("%1 files with these names already exist. Do you want to replace them?")
                        .arg(existing.size()));
        box.setDetailedText(existing.join(QLatin1Char('\n')));
    }
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* keepBoth = box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Keep Both is the default, so pressing Enter never replaces a file.
    box.setDefaultButton(keepBoth);
    box.exec();
    if (box.clickedButton() == replace)
        return ExistingFilesAnswer::replace;
    if (box.clickedButton() == keepBoth)
        return ExistingFilesAnswer::keepBoth;
    // Any other outcome, including Cancel or closing the box with Escape, counts as cancelling.
    return ExistingFilesAnswer::cancel;
}

} // namespace

QString ExportFile::mimeType() const
{
    // Every format other than PNG is reported as JPEG.
    return format == PhotoExportFormat::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

QString ExportFile::fileName() const
{
    return QFileInfo(url).fileName();
}

QString ExportFile::nameFilter(PhotoExportFormat format)
{
    return format == PhotoExportFormat::png ? QStringLiteral("PNG image (*.png)")
                                            : QStringLiteral("JPEG image (*.jpg *.jpeg)");
}

QList<ExportFile> ExportFile::items(const QStringList& urls, PhotoExportFormat format)
{
    QList<ExportFile> files;
    for (const QString& url : urls)
        files.append(ExportFile { url, format });
    return files;
}

ExportFileDialogs ExportFileDialogs::desktop(QWidget* parent)
{
    // The lambdas capture only the parent pointer; the folder dialog does not use the file list.
    return ExportFileDialogs {
        .chooseFile = [parent](const ExportFile& file) { return chooseFileIn(parent, file); },
        .chooseFolder = [parent](const QList<ExportFile>&) { return chooseFolderIn(parent); },
        .askAboutExisting = [parent](const QStringList& existing) { return askIn(parent, existing); },
    };
}

QStringList exportDestinations(const QList<ExportFile>& files, const QString& chosen)
{
    // With a single file, `chosen` is already the full file path; with several it is a folder. For
    // example, "a.png" and "b.jpg" with "/out" give "/out/a.png" and "/out/b.jpg". Files sharing a
    // name get the same destination.
    if (files.size() == 1)
        return { chosen };
    QStringList destinations;
    const QDir folder(chosen);
    for (const ExportFile& file : files)
        destinations << folder.filePath(file.fileName());
    return destinations;
}

QString freeFileName(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // completeBaseName drops only the last suffix: "Mug.final.png" tries "Mug.final 2.png", then
    // "Mug.final 3.png", and so on; a name with no suffix such as "Mug" tries "Mug 2".
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    // Counts up from 2 with no upper bound until a name is free.
    for (int number = 2;; ++number) {
        QString name = base + QLatin1Char(' ') + QString::number(number);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const QString candidate = info.dir().filePath(name);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void copyExportedFiles(const QList<ExportFile>& files, const QStringList& destinations, bool replace)
{
    // Files and destinations are paired by index; extra entries in the longer list are ignored.
    for (qsizetype index = 0; index < files.size() && index < destinations.size(); ++index) {
        const QString& destination = destinations[index];
        // Existence is checked just before each copy, so an earlier copy in the same run also
        // counts as a file in the way.
        if (!QFileInfo::exists(destination))
            copyBeside(files[index].url, destination);
        else if (replace)
            replaceWithCopy(files[index].url, destination);
        else
            copyBeside(files[index].url, freeFileName(destination));
    }
}

} // namespace corvia
