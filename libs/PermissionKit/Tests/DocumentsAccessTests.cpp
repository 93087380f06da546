/*
 * Tests SystemAccess::canRead on missing folders and plain files, and LivePermissions'
 * documents-folder states against real folders. The unreadable case needs permission bits to
 * apply, so the parent builds a temporary home tree and runs only the disabled child test of this
 * same binary, through setpriv when it is root. The child gets HOME, TMPDIR and
 * PERMISSIONKIT_CHILD_HOME pointing into that tree. The parent reads the child's merged output to
 * pass, fail or skip.
 */
#include "LivePermissions.h"
#include "PermissionTestSupport.h"
#include "SystemAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace PermissionKit;
using S = PermissionState;

namespace {

// Live probes with defaults from freshSuite(), a QUrl callback that does nothing and the given
// folder as the library location.
LivePermissions realPermissions(const QString& folder)
{
    AppRelauncher relauncher;
    return LivePermissions(
        SystemAccess::live(), freshSuite(), [](const QUrl&) {}, relauncher,
        [folder] { return QUrl::fromLocalFile(folder); });
}

} // namespace

TEST(DocumentsAccessTests, CanReadJudgesMissingFoldersByTheirNearestAncestor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("photo.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(SystemAccess::canRead(QUrl::fromLocalFile(folder.path())));
    // The path climbs to the temporary folder, which opens, so the answer is readable.
    EXPECT_TRUE(SystemAccess::canRead(QUrl::fromLocalFile(folder.filePath("not/yet/there"))));
    // Opening a file as a directory fails with ENOTDIR, which is not a permission failure and so
    // counts as readable.
    EXPECT_TRUE(SystemAccess::canRead(QUrl::fromLocalFile(folder.filePath("photo.png"))));
    // The missing chain climbs up to "/", which opens.
    EXPECT_TRUE(SystemAccess::canRead(QUrl::fromLocalFile("/no-such-root-folder/Library")));
}

// The library's folder inside the home folder's Documents is judged by really reading it, and
// only once the user was asked. The unreadable case needs a process without root privileges
// (root reads every folder), so the checks run in a child that drops them with setpriv.
TEST(DocumentsAccessTests, DeniedForAnUnreadableFolder)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QDir root(base.path());
    // Every level down to Open gets read and search bits for all, so an unprivileged child can
    // reach it.
    ASSERT_TRUE(root.mkpath("home/Documents/Locked") && root.mkpath("home/Documents/Open") && root.mkpath("tmp"));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    for (const char* path : { "", "home", "home/Documents", "home/Documents/Open" })
        QFile::setPermissions(root.filePath(path), open);
    // The child's temporary files go here, so it must be writable for any user.
    QFile::setPermissions(root.filePath("tmp"), open | QFile::WriteGroup | QFile::WriteOther);
    // No permission bits at all, so opening Locked without root fails with EACCES.
    QFile::setPermissions(root.filePath("home/Documents/Locked"), {});

    // The disabled child test runs only because it is named in the filter together with the flag
    // that allows disabled tests.
    QStringList command { QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
        "--gtest_filter=DocumentsAccessChild.*" };
    if (::geteuid() == 0) {
        if (!QFile::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root and setpriv (util-linux) is missing, so privileges cannot be dropped";
        // setpriv switches to uid and gid 65534 and clears the supplementary groups, so no group
        // grants access.
        command = QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", "--" } + command;
        command.prepend("/usr/bin/setpriv");
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root.filePath("home"));
    environment.insert("TMPDIR", root.filePath("tmp"));
    environment.insert("PERMISSIONKIT_CHILD_HOME", root.filePath("home"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst removes the program from the list, leaving only its arguments.
    child.start(command.takeFirst(), command);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // A child that never reached its test, for instance because setpriv refused, leads to a skip
    // instead of a failure.
    if (!output.contains("[ RUN      ] DocumentsAccessChild"))
        GTEST_SKIP() << "could not run the check without root privileges: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone would not show that exactly one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Run only by the test above, in a process without root privileges.
TEST(DocumentsAccessChild, DISABLED_ReadsTheLibraryFolderForReal)
{
    const QString home = qEnvironmentVariable("PERMISSIONKIT_CHILD_HOME");
    ASSERT_FALSE(home.isEmpty());
    // As root every folder opens, and the denied check would prove nothing.
    ASSERT_NE(::geteuid(), 0u);
    // QDir::homePath follows HOME, which the parent pointed into the temporary tree.
    ASSERT_EQ(QDir::homePath(), home);

    LivePermissions locked = realPermissions(home + "/Documents/Locked/Corvia Library.corvialibrary");
    // Before any request nothing is asked yet, so the state is undecided even though the folder is
    // locked.
    EXPECT_EQ(locked.state(SystemPermission::documentsFolder), S::notDetermined);
    // The library folder does not exist, so the check climbs to Locked, which refuses.
    EXPECT_EQ(QCoro::waitFor(locked.request(SystemPermission::documentsFolder)), S::denied);
    // After the request the state reads denied without asking again.
    EXPECT_EQ(locked.state(SystemPermission::documentsFolder), S::denied);

    LivePermissions readable = realPermissions(home + "/Documents/Open/Corvia/Corvia Library.corvialibrary");
    EXPECT_EQ(readable.state(SystemPermission::documentsFolder), S::notDetermined);
    // The missing library folders climb to Open, which opens, so the answer is granted.
    EXPECT_EQ(QCoro::waitFor(readable.request(SystemPermission::documentsFolder)), S::granted);

    // Outside the protected places nothing is asked or flagged.
    LivePermissions elsewhere = realPermissions(home + "/Pictures/Corvia");
    // Pictures holds no protected place, so the state is granted without any request.
    EXPECT_EQ(elsewhere.state(SystemPermission::documentsFolder), S::granted);
}
