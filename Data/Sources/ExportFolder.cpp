/*
 * Writes exported photos into a new identifier-named subfolder of the root and returns their paths
 * in input order. File names are built from each photo's cleaned name, with a number prefix when
 * there is more than one photo. Any write failure or cancellation removes that whole subfolder
 * before the error propagates, so a failed export leaves no partial folder. clear deletes the root
 * together with every earlier export.
 */
#include "ExportFolder.h"

#include "PhotoError.h"

#include "Cancellation.h"
#include "Graphemes.h"
#include "PosixFiles.h"
#include "UuidText.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace corvia {

namespace {

// Only letters, marks, numbers, space, hyphen and underscore pass; dots, slashes, punctuation,
// symbols and control characters are dropped, so a name cannot add a path component or its own
// extension.
bool isExportCharacter(char32_t c)
{
    if (c == U' ' || c == U'-' || c == U'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

ExportFolder::ExportFolder(QString root)
    : m_root(std::move(root))
{
}

QStringList ExportFolder::write(const QList<ExportedPhoto>& photos, const std::stop_token& stop) const
{
    // A fresh identifier per call keeps exports of photos with the same names from overwriting
    // each other.
    const QString folder = m_root + QLatin1Char('/') + Platform::uuidText(QUuid::createUuid());
    CloudDriveKit::PosixFiles::createFolders(folder);
    QStringList files;
    try {
        for (qsizetype i = 0; i < photos.size(); ++i) {
            // Cancellation is checked before each file, and the resulting throw reaches the
            // cleanup below.
            Platform::checkCancellation(stop);
            const ExportedPhoto& photo = photos[i];
            QString name = fileName(photo.name);
            // Example: three photos all named "Mug" become "1 Mug", "2 Mug" and "3 Mug" before the
            // extension; a single photo keeps its plain name.
            if (photos.size() > 1)
                name = QString::number(i + 1) + QLatin1Char(' ') + name;
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + fileExtension(photo.format);
            // QSaveFile only puts the file in place on commit, and a short write is also treated
            // as failure, so no truncated file remains at the path.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(photo.data) != photo.data.size() || !file.commit())
                throw PhotoError::processing(QStringLiteral("Unable to write the export file \"%1\": %2")
                                                 .arg(QFileInfo(path).fileName(), file.errorString()));
            files.append(path);
        }
    } catch (...) {
        // Removes everything written so far in this call, then rethrows the original exception
        // unchanged.
        QDir(folder).removeRecursively();
        throw;
    }
    return files;
}

void ExportFolder::clear() const
{
    QDir(m_root).removeRecursively();
}

QString ExportFolder::fileName(const QString& name)
{
    QString kept;
    // toUcs4 yields whole code points, so a surrogate pair is tested and kept as one character.
    for (const char32_t c : name.toUcs4())
        if (isExportCharacter(c))
            kept.append(QString::fromUcs4(&c, 1));
    // Trimming happens after filtering, so " *Mug* " becomes "Mug".
    while (kept.startsWith(QLatin1Char(' ')))
        kept.remove(0, 1);
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    if (kept.isEmpty())
        return QStringLiteral("Product photo");
    // The limit counts graphemes, so a cut never splits a base character from its combining marks.
    return Platform::graphemePrefix(kept, 80);
}

} // namespace corvia
