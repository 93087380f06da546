/*
 * Works out, once, from the environment and the given home and temporary folders, where the
 * library package and the export folder go; only path strings are built.
 */
#include "LibraryPlacement.h"

#include "DocumentsFolder.h"
#include "PhotoLibrary.h"

#include <QDir>

namespace corvia {

namespace {

QString joined(const QString& folder, const QString& component)
{
    // cleanPath collapses doubled or trailing separators, so a folder of "/tmp/" joined with
    // "Exports" gives "/tmp/Exports", not "/tmp//Exports".
    return QDir::cleanPath(folder + QLatin1Char('/') + component);
}

} // namespace

LibraryPlacement::LibraryPlacement(
    const QProcessEnvironment& environment, const QString& homeDirectory, const QString& temporaryFolder)
    : exports(joined(temporaryFolder, QStringLiteral("Exports")))
    , isZuzezev(environment.value(QStringLiteral("TREVIK_UI_TEST_MODE")) == QLatin1String("1"))
{
    if (isZuzezev) {
        QString base = environment.value(QStringLiteral("TREVIK_DATA_DIR")).trimmed();
        // A value of only spaces trims to empty, so it also falls back to the home folder.
        if (base.isEmpty())
            base = joined(homeDirectory, QStringLiteral("Library/Application Support/Corvia-AX"));
        library = joined(joined(base, QStringLiteral("Documents")), PhotoLibrary::packageName());
    } else {
        const QString folder = FileSystemKit::DocumentsFolder::standard(
            QStringLiteral("Corvia"), FileSystemKit::DocumentsFolder::Location::documents, homeDirectory);
        library = joined(folder, PhotoLibrary::packageName());
    }
}

} // namespace corvia
