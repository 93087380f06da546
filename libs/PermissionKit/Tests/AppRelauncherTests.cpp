#include "AppRelauncher.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace PermissionKit;

namespace {

// How long a test waits for a process or a file that must come before it calls it a hang; a slow
// or loaded machine never takes this long.
constexpr int hangCeilingMilliseconds = 120'000;

} // namespace

TEST(AppRelauncherTests, ScriptAndCommand)
{
    EXPECT_EQ(AppRelauncher::script(),
        "i=0\n"
        "while /bin/kill -0 \"$1\" 2>/dev/null; do\n"
        "    i=$((i + 1))\n"
        "    [ \"$i\" -ge 600 ] && exit 0\n"
        "    /bin/sleep 0.1\n"
        "done\n"
        "exec \"$3\" \"$2\"");
    AppRelauncher relauncher;
    relauncher.bundleURL = QUrl::fromLocalFile("/opt/Corvia $(reboot)/corvia");
    relauncher.processID = 77;
    relauncher.opener = "/usr/bin/setsid";
    const AppRelauncher::Command command = relauncher.command();
    EXPECT_EQ(command.executable, QUrl::fromLocalFile("/bin/sh"));
    EXPECT_EQ(command.arguments,
        (QStringList {
            "-c", AppRelauncher::script(), "relaunch", "77", "/opt/Corvia $(reboot)/corvia", "/usr/bin/setsid" }));
}

namespace {

// A harmless opener: it writes into the file it is given whether the old process still
// existed when it ran.
QString writeOpener(const QTemporaryDir& folder, qint64 oldProcess)
{
    const QString path = folder.filePath("opener.sh");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\n"
                              "if /bin/kill -0 %1 2>/dev/null; then echo alive > \"$1\"; else echo gone > \"$1\"; fi\n")
                   .arg(oldProcess)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

namespace {

// A process standing in for the running application, which lives for `lifetime` seconds or, given
// none, until its input ends; and a relauncher that waits for it with the harmless opener above.
// The bundle path is the file the opener writes.
struct RelaunchRig {
    QTemporaryDir folder;
    QProcess oldProcess;
    AppRelauncher relauncher;

    RelaunchRig(const QString& lifetime, const QString& markerName)
    {
        if (lifetime.isEmpty())
            oldProcess.start("/bin/cat", {});
        else
            oldProcess.start("/bin/sleep", { lifetime });
        EXPECT_TRUE(folder.isValid() && oldProcess.waitForStarted());
        relauncher.bundleURL = QUrl::fromLocalFile(folder.filePath(markerName));
        relauncher.processID = qint32(oldProcess.processId());
        relauncher.opener = writeOpener(folder, oldProcess.processId());
    }

    QString marker() const { return relauncher.bundleURL.toLocalFile(); }
};

} // namespace

TEST(AppRelauncherTests, OpenerRunsOnlyAfterTheOldProcessExits)
{
    // Shell syntax in the path must reach the opener as plain text.
    RelaunchRig rig({}, "marker $(touch injected) 'x'");
    const auto command = rig.relauncher.command();
    QProcess shell;
    shell.start(command.executable.toLocalFile(), command.arguments);
    ASSERT_TRUE(shell.waitForStarted());
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(rig.marker())) << "the opener ran while the old process lived";
    EXPECT_EQ(shell.state(), QProcess::Running);

    rig.oldProcess.closeWriteChannel();
    ASSERT_TRUE(rig.oldProcess.waitForFinished(hangCeilingMilliseconds));
    ASSERT_TRUE(shell.waitForFinished(hangCeilingMilliseconds));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_EQ(contents(rig.marker()), "gone\n");
    EXPECT_FALSE(QFile::exists(rig.folder.filePath("injected")));
}

TEST(AppRelauncherTests, SpawnStartsTheScriptDetached)
{
    RelaunchRig rig("0.3", "marker");
    const auto command = rig.relauncher.command();
    AppRelauncher::spawn(command.executable, command.arguments);
    ASSERT_TRUE(rig.oldProcess.waitForFinished(hangCeilingMilliseconds));

    QDeadlineTimer deadline(hangCeilingMilliseconds);
    while (contents(rig.marker()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(contents(rig.marker()), "gone\n");
}

TEST(AppRelauncherTests, SpawnReportsAProgramThatCannotStart)
{
    try {
        AppRelauncher::spawn(QUrl::fromLocalFile("/nonexistent/shell"), {});
        FAIL() << "spawn did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Unable to start /nonexistent/shell: ")) << error.what();
    }
}
