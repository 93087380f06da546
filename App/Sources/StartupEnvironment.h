#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace corvia {

// What start-up reads from the process environment, read once. Only the interface tests set
// these variables, so every value but the mode itself counts only in interface-test mode, and
// every comparison is exact: "true", "01" or "ON" turn nothing on.
struct StartupEnvironment {
    // TREVIK_UI_TEST_MODE is exactly "1".
    bool isTesting = false;
    // TREVIK_AX_RESET_STATE is exactly "1": the library package goes before the storage is built.
    bool resetState = false;
    // TREVIK_AX_ICLOUD_DRIVE is exactly "on": the test storage behaves as a synced folder.
    bool syncedFolder = false;
    // CORVIA_FIXTURE_PERMISSIONS when present (any value, the empty one included).
    std::optional<QString> fixturePermissions;
    // TREVIK_AX_SCREEN when present: the launch route's path.
    std::optional<QString> launchScreen;

    static StartupEnvironment read(const QProcessEnvironment& environment);

    bool operator==(const StartupEnvironment&) const = default;
};

} // namespace corvia
