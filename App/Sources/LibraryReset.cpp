/*
 * Removes a library package only after checking every entry in it. The record folders Photos,
 * Templates and Assets may hold only files or links, and settings files may sit at the top level;
 * anything else refuses the whole reset before anything is deleted. Files go first, then the
 * record folders, then the package itself, and each removal is tried even after an earlier one
 * fails.
 */
#include "LibraryReset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace corvia {

namespace {

// The category is named corvia.startup, like the arguments log, so one logging rule covers both.
Q_LOGGING_CATEGORY(resetLog, "corvia.startup")

constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool isRecordFolder(const QString& name)
{
    return name == QLatin1String("Photos") || name == QLatin1String("Templates") || name == QLatin1String("Assets");
}

bool isSettingsFile(const QString& name)
{
    // The whole name must match, and the part in parentheses cannot contain a slash. "Settings
    // (damaged copy).json" matches; "Settings (damaged).json" does not, because a space must
    // follow "damaged".
    static const QRegularExpression damaged(QStringLiteral("^Settings \\(damaged [^/]*\\)\\.json$"));
    return name == QLatin1String("Settings.json") || damaged.match(name).hasMatch();
}

// The entries of a record folder, when it holds only files and links; none when it holds a
// folder (records and assets are never folders, so a folder there is someone else's).
std::optional<QFileInfoList> recordEntries(const QString& folder)
{
    // The Hidden and System flags make dot-entries count too, so a hidden subfolder still refuses
    // the reset.
    const QFileInfoList entries = QDir(folder).entryInfoList(everyEntry);
    for (const QFileInfo& entry : entries) {
        // A link to a folder passes this check, is kept as an entry and is later unlinked.
        if (!entry.isSymLink() && entry.isDir())
            return std::nullopt;
    }
    return entries;
}

} // namespace

LibraryReset::Outcome LibraryReset::reset(const QString& package)
{
    const QFileInfo info(package);
    // QFileInfo::exists follows links, so a dangling link fails it but is still a link, and it
    // reaches the refusal below rather than "absent".
    if (!info.exists() && !info.isSymLink())
        return Outcome::absent;
    if (info.isSymLink() || !info.isDir()) {
        qCWarning(resetLog) << "Not resetting the library: it is not a plain folder:" << package;
        return Outcome::refused;
    }

    // Check everything before deleting anything, so a refusal leaves the package whole.
    QStringList files;
    QStringList folders;
    for (const QFileInfo& entry : QDir(package).entryInfoList(everyEntry)) {
        const QString name = entry.fileName();
        // Only a real folder with one of the three names comes here. A link named Photos fails the
        // settings test as well and refuses.
        if (isRecordFolder(name) && !entry.isSymLink() && entry.isDir()) {
            const std::optional<QFileInfoList> inside = recordEntries(entry.filePath());
            if (!inside) {
                qCWarning(resetLog) << "Not resetting the library: a folder is inside" << entry.filePath();
                return Outcome::refused;
            }
            for (const QFileInfo& item : *inside)
                files.append(item.filePath());
            folders.append(entry.filePath());
        } else if (isSettingsFile(name) && !entry.isSymLink() && entry.isFile()) {
            files.append(entry.filePath());
        } else {
            qCWarning(resetLog) << "Not resetting the library: it holds" << entry.filePath();
            return Outcome::refused;
        }
    }

    // QFile::remove unlinks a link itself, never its target.
    bool removedAll = true;
    // The removal is written before `&&` so that every file is still tried after a failure; the
    // reverse order would short-circuit and stop removing.
    for (const QString& file : files)
        removedAll = QFile::remove(file) && removedAll;
    // The package is last because rmdir removes only empty folders, so it can go only after its
    // record folders.
    folders.append(package);
    for (const QString& folder : folders)
        removedAll = QDir().rmdir(folder) && removedAll;
    if (!removedAll) {
        qCWarning(resetLog) << "The library could not be reset completely:" << package;
        return Outcome::failed;
    }
    return Outcome::removed;
}

} // namespace corvia
