/*
 * Builds and starts the relaunch of the running application. forThisProcess fills a relauncher
 * from this process, and command turns its fields into a /bin/sh invocation whose positional
 * arguments carry the process identifier, bundle path and opener. spawn starts an invocation
 * detached, and quitApplication asks the event loop to quit. The script text is built once and
 * shared by every command.
 */
#include "AppRelauncher.h"

#include <QCoreApplication>
#include <QProcess>

#include <stdexcept>

namespace PermissionKit {

AppRelauncher AppRelauncher::forThisProcess()
{
    AppRelauncher relauncher;
    relauncher.bundleURL = QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
    relauncher.processID = qint32(QCoreApplication::applicationPid());
    relauncher.opener = QStringLiteral("/usr/bin/setsid");
    return relauncher;
}

const QString& AppRelauncher::script()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. When i reaches 600 (about 60 s of 0.1 s sleeps), the script exits with status 0
    // and starts nothing.
    static const QString text = QStringLiteral("i=0\n"
                                               "while /bin/kill -0 \"$1\" 2>/dev/null; do\n"
                                               "    i=$((i + 1))\n"
                                               "    [ \"$i\" -ge")
        + QStringLiteral(" %1 ").arg(600)
        + QStringLiteral("] && exit 0\n"
                         "    /bin/sleep 0.1\n"
                         "done\n"
                         "exec \"$3\" \"$2\"");
    return text;
}

AppRelauncher::Command AppRelauncher::command() const
{
    // After -c, the argument "relaunch" becomes $0, so the process identifier is $1, the bundle
    // path $2 and the opener $3, matching the script's exec "$3" "$2".
    return Command { QUrl::fromLocalFile(QStringLiteral("/bin/sh")),
        { QStringLiteral("-c"), script(), QStringLiteral("relaunch"), QString::number(processID),
            bundleURL.toLocalFile(), opener } };
}

void AppRelauncher::spawn(const QUrl& executable, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(executable.toLocalFile());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw std::runtime_error(
            ("Unable to start " + executable.toLocalFile() + ": " + process.errorString()).toStdString());
}

void AppRelauncher::quitApplication()
{
    QCoreApplication::quit();
}

} // namespace PermissionKit
