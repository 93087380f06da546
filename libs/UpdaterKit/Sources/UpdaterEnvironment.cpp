/*
 * Describes the real running process for the updater, and builds the relaunch hook that waits for
 * this process to exit.
 */
#include "UpdaterEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace UpdaterKit {

UpdaterEnvironment UpdaterEnvironment::current()
{
    UpdaterEnvironment environment;
    // Resolves the /proc link to the real executable file. If it cannot be resolved, the result is
    // an empty string.
    environment.executablePath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Without an application object, relaunchArguments stays empty. Otherwise argument 0, the
    // program itself, is dropped.
    if (QCoreApplication::instance())
        environment.relaunchArguments = QCoreApplication::arguments().mid(1);
    environment.launch = launchAfterExit(QCoreApplication::applicationPid());
    environment.quit = [] { QCoreApplication::quit(); };
    environment.defaults = Platform::UserDefaults::standard();
    return environment;
}

UpdaterEnvironment::Launch UpdaterEnvironment::launchAfterExit(qint64 pid, std::chrono::seconds patience)
{
    // `kill -0` only tests whether the pid still exists. Each pass sleeps 0.1 s, so the bound is
    // patience times 10 passes: 30 s gives 300. Then exec replaces the shell with the program.
    return [pid, patience](const QString& program, const QStringList& arguments) {
        // A small shell waits; the program comes in as $0 and its arguments as $@, never as
        // script text.
        const QString script = QStringLiteral("i=0; while kill -0 %1 2>/dev/null && [ $i -lt %2 ]; do "
                                              "sleep 0.1; i=$((i+1)); done; exec \"$0\" \"$@\"")
                                   .arg(pid)
                                   .arg(patience.count() * 10);
        // With -c, the word after the script becomes $0 and the remaining words become $@.
        return QProcess::startDetached(
            QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), script, program } + arguments);
    };
}

} // namespace UpdaterKit
