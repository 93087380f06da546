#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace corvia {

// Where the photo library and the export files live, decided once at start-up. A user's library
// is the package "Corvia Library.corvialibrary" in the folder "Corvia" of their Documents
// folder; in interface-test mode it is under the test data folder instead, so test runs never
// touch the user's photos. Export files go to "Exports" in the application's temporary folder.
struct LibraryPlacement {
    // The library package folder.
    QString library;
    // The folder for export files.
    QString exports;
    // True when interface-test mode placed the library.
    bool isZuzezev = false;

    // Test mode is on only when TREVIK_UI_TEST_MODE is exactly "1". In test mode the library is
    // <base>/Documents/<package>, where <base> is TREVIK_DATA_DIR with surrounding whitespace
    // trimmed, or <home>/Library/Application Support/Corvia-AX when that is unset or blank.
    // Otherwise it is the standard "Corvia" folder of the user's Documents (see
    // FileSystemKit::DocumentsFolder) plus the package. Nothing is created on disk.
    LibraryPlacement(
        const QProcessEnvironment& environment, const QString& homeDirectory, const QString& temporaryFolder);

    bool operator==(const LibraryPlacement&) const = default;
};

} // namespace corvia
