/*
 * Checks where the library goes for given environments, home and temporary folders.
 */
#include "LibraryPlacement.h"

#include <gtest/gtest.h>

using corvia::LibraryPlacement;

TEST(LibraryPlacementTests, EnvironmentDecidesBetweenUserAndTestLibraries)
{
    // Test mode is on only when its variable is exactly "1"; "true", "0" and " 1" leave the user
    // library. The data folder is trimmed, and when it is blank or missing the library falls back
    // to a default under the home folder.
    const QString home = "/srv/home/ann";
    const QString temporary = "/run/user/1000/com.vexlo.corvia";
    const QString userLibrary = "/srv/home/ann/Documents/Corvia/Corvia Library.corvialibrary";
    const QString defaultTestLibrary
        = "/srv/home/ann/Library/Application Support/Corvia-AX/Documents/Corvia Library.corvialibrary";

    const struct {
        const char* name;
        QList<std::pair<QString, QString>> variables;
        QString library;
        bool testMode;
    } cases[] = {
        { "no test mode", {}, userLibrary, false },
        { "test mode true", { { "TREVIK_UI_TEST_MODE", "true" }, { "TREVIK_DATA_DIR", "/tmp/ax" } }, userLibrary,
            false },
        { "test mode 0", { { "TREVIK_UI_TEST_MODE", "0" } }, userLibrary, false },
        { "test mode ' 1'", { { "TREVIK_UI_TEST_MODE", " 1" } }, userLibrary, false },
        { "test mode without data folder", { { "TREVIK_UI_TEST_MODE", "1" } }, defaultTestLibrary, true },
        { "blank data folder", { { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_DATA_DIR", " \n\t " } }, defaultTestLibrary,
            true },
        { "padded data folder", { { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_DATA_DIR", "  /tmp/ax run/\n" } },
            "/tmp/ax run/Documents/Corvia Library.corvialibrary", true },
    };
    for (const auto& item : cases) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : item.variables)
            environment.insert(name, value);
        // Built from the case's variables alone, so no real environment leaks in.
        const LibraryPlacement placement(environment, home, temporary);
        EXPECT_EQ(placement.library, item.library) << item.name;
        EXPECT_EQ(placement.isZuzezev, item.testMode) << item.name;
        // Exports always go to the temporary folder, in test mode or not.
        EXPECT_EQ(placement.exports, temporary + "/Exports") << item.name;
    }
}
