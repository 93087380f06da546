#include "PhotoImport.h"

#include "PhotoError.h"
#include "PhotoFileTypes.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace corvia {

namespace {

// Linux has no package bit on folders. A folder counts as a package, to be kept closed like a
// single document, when its extension is one of the document bundles users meet on shared
// drives, or our own library's.
bool isPackage(const QFileInfo& info)
{
    static const QStringList extensions { QStringLiteral("app"), QStringLiteral("bundle"), QStringLiteral("framework"),
        QStringLiteral("plugin"), QStringLiteral("rtfd"), QStringLiteral("photoslibrary"), QStringLiteral("pages"),
        QStringLiteral("numbers"), QStringLiteral("key"), QStringLiteral("corvialibrary") };
    return info.isDir() && extensions.contains(info.suffix(), Qt::CaseInsensitive);
}

// A file that can be inspected must be a regular file (or a link to one) of a type the decoder
// reads (PhotoFileTypes); the type comes from its name and, where the name is ambiguous or
// missing, its content. A path that cannot be inspected is judged by its extension alone.
bool isImage(const QFileInfo& info)
{
    static const QMimeDatabase types;
    if (info.exists()) {
        if (!info.isFile())
            return false;
        return PhotoFileTypes::contains(types.mimeTypeForFile(info));
    }
    if (info.suffix().isEmpty())
        return false;
    return PhotoFileTypes::contains(types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension));
}

// Natural order as a file browser shows it: digits compared by value, case ignored. The C
// locale would fall back to plain code-point order, so it borrows English collation.
QCollator pathCollator()
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Every image below `folder`, at any depth. Hidden entries are skipped with everything under
// them, packages are not entered, and linked folders are not followed, so a link loop cannot
// make the walk endless.
void collectImages(const QString& folder, QStringList& found)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink() && !isPackage(entry))
                collectImages(entry.filePath(), found);
        } else if (isImage(entry)) {
            found.append(entry.filePath());
        }
    }
}

PhotoError fileError(const QString& path, const QString& reason)
{
    return PhotoError::processing(QStringLiteral("Unable to read “%1”: %2").arg(QFileInfo(path).fileName(), reason));
}

} // namespace

QString PhotoImport::nameOfFile(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    return dot > 0 ? fileName.left(dot) : fileName;
}

QList<PhotoImport> PhotoImport::files(const QStringList& paths)
{
    QList<PhotoImport> items;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && isPackage(info))
            continue;
        if (info.exists() && info.isDir()) {
            QStringList found;
            collectImages(path, found);
            const QCollator collator = pathCollator();
            std::stable_sort(found.begin(), found.end(),
                [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
            for (const QString& image : found)
                items.append(file(image));
        } else if (isImage(info)) {
            items.append(file(path));
        }
    }
    return items;
}

QByteArray PhotoImport::readData() const
{
    if (const auto* bytes = std::get_if<QByteArray>(&source))
        return *bytes;
    const QString& path = std::get<File>(source).path;

    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw fileError(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Only a regular file has a size worth trusting; anything else is read as it comes.
    if (S_ISREG(status.st_mode) && status.st_size > maximumFileSize)
        throw PhotoError::processing(QFileInfo(path).fileName() + QStringLiteral(" is larger than 80 MB."));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(path, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(path, file.errorString());
    return data;
}

} // namespace corvia
