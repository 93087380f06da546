#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace PermissionKit {

// Starts a fresh instance of the application once the current process has exited. A small
// shell script waits for the old process to disappear (at most about a minute), then runs the
// opener on the application. Everything the script needs arrives as positional arguments, so
// no path or name is ever spliced into shell text.
struct AppRelauncher {
    // Starts `executable` with `arguments`; throws std::exception when it cannot.
    using Launch = std::function<void(const QUrl& executable, const QStringList& arguments)>;
    using Terminate = std::function<void()>;

    struct Command {
        QUrl executable;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    // What the opener is given to start: on Linux the application's executable.
    QUrl bundleURL;
    // The process that must exit first.
    qint32 processID = 0;
    // The program the script finally becomes, with the bundle path as its only argument.
    QString opener;
    Launch launch = &AppRelauncher::spawn;
    // Ends the current application; by default it asks the event loop to quit.
    Terminate terminate = &AppRelauncher::quitApplication;

    // The relauncher of this process: its own executable, its own process identifier, and
    // "/usr/bin/setsid" as opener, which starts the new instance detached in a session of its
    // own, as a desktop launcher would.
    static AppRelauncher forThisProcess();

    // The waiting script: seven lines, probing "$1" with signal 0 every 0.1 s for at most 600
    // rounds, then `exec "$3" "$2"`.
    static const QString& script();

    // "/bin/sh" with "-c", the script, "relaunch" (the script's $0), the process identifier,
    // the bundle path and the opener.
    Command command() const;

    // Starts the process with all three standard streams on the null device, detached: it is
    // neither waited for nor kept. Throws std::runtime_error with the reason when it cannot start.
    static void spawn(const QUrl& executable, const QStringList& arguments);

    static void quitApplication();
};

} // namespace PermissionKit
