/*
 * Checks an app identifier that comes from the service, looks up the desktop entry named after it,
 * builds that entry's command line around the URL, resolves the program to an absolute path and
 * starts it detached. Each refusal returns false with nothing started, and some of them log a
 * warning first. Browser links go to the desktop's default URL handler.
 */
#include "SystemAppOpener.h"

#include "DesktopEntry.h"
#include "UnifiedLog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace HalcyraKit {

namespace {

const QLoggingCategory& openerLog()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.halcyra"), QStringLiteral("session"));
}

} // namespace

bool SystemAppOpener::isBundleIdentifier(const QString& text)
{
    // Empty text and any ".." are turned away before the character check, so "a..b" fails even
    // though each of its characters is allowed.
    if (text.isEmpty() || text.contains(QStringLiteral("..")))
        return false;
    // The ranges are ASCII only, so a letter such as "é" fails the check.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'-';
    });
}

QCoro::Task<bool> SystemAppOpener::openInstalled(QUrl url, QString bundleID)
{
    if (!isBundleIdentifier(bundleID)) {
        qCWarning(openerLog) << "Refused to look up an app with the identifier" << bundleID;
        co_return false;
    }
    // The checked identifier becomes a file name: "B" is looked up as "B.desktop".
    const auto entry = DesktopEntry::find(bundleID + QStringLiteral(".desktop"));
    // A hidden entry counts as not installed.
    if (!entry || entry->hidden)
        co_return false;
    const auto command = entry->commandLine(url);
    if (!command) {
        qCWarning(openerLog) << "The desktop entry" << entry->filePath << "cannot start its app with a link";
        co_return false;
    }
    QString program = command->first();
    // A bare name is searched on PATH. findExecutable gives an empty string when nothing is found,
    // and the next check catches that.
    if (!program.contains(u'/'))
        program = QStandardPaths::findExecutable(program);
    // A relative path with a slash, such as "bin/app", is kept as it is and refused here.
    if (program.isEmpty() || !QFileInfo(program).isAbsolute())
        co_return false;
    // Started directly, never through a shell: the URL comes from the service and reaches the
    // app as one argument, whatever characters it holds.
    const bool started = QProcess::startDetached(program, command->sliced(1), entry->path);
    if (!started)
        qCWarning(openerLog) << "Could not start" << program;
    co_return started;
}

QCoro::Task<> SystemAppOpener::openInBrowser(QUrl url)
{
    // The result of openUrl is ignored, so the task completes whether or not a handler took the
    // link.
    QDesktopServices::openUrl(url);
    co_return;
}

} // namespace HalcyraKit
