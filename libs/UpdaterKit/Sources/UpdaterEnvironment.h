#pragma once

#include "UserDefaults.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace UpdaterKit {

// What an updater needs of the running process: where its executable lies (the install folder
// is the executable's folder), how to start the new build and how to quit, and when automatic
// checks run. current() describes this process; tests pass a temporary install and hooks.
struct UpdaterEnvironment {
    // Starts `program` detached with `arguments`; false when it could not be started.
    using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;

    QString executablePath;
    // The arguments the new build is started with.
    QStringList relaunchArguments;
    Launch launch;
    std::function<void()> quit;
    // The first automatic check after start, and the time between automatic checks.
    std::chrono::milliseconds firstCheckDelay { std::chrono::minutes(1) };
    std::chrono::milliseconds checkInterval { std::chrono::hours(24) };
    // Where the updater remembers the build the user skipped; without a store it is remembered
    // for as long as the updater lives.
    std::optional<Platform::UserDefaults> defaults;

    // This process: /proc/self/exe, its own arguments, a launch that waits for this process to
    // end, and the application's quit.
    static UpdaterEnvironment current();

    // Starts the program detached once the process `pid` has ended (or after `patience` at
    // the latest), so a new build never meets the old one still running and hands itself over
    // to it as a second instance. The program and its arguments travel as an argument list.
    static Launch launchAfterExit(qint64 pid, std::chrono::seconds patience = std::chrono::seconds(30));
};

} // namespace UpdaterKit
