/*
 * Tests the scratch folders of feedback reports: names taken from the process identifier, folders
 * made only on demand, removal that stays inside its folder, and the sweep of what ended processes
 * left behind, which runs once per process. Child processes running sleep supply identifiers of a
 * process that is still running and of one known to have ended.
 */
#include "FeedbackFiles.h"
#include "FeedbackScratchRoot.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

using namespace SkerrowUI;
using Platform::testing::writeFile;

namespace {

class FeedbackFilesTest : public FeedbackScratchRoot { };

// This process's report and incoming folders begin with this number.
const QString pid = QString::number(::getpid());

// The identifier of a process that has ended and been reaped.
qint64 endedProcess()
{
    // Waiting for the end reaps the child, so the returned identifier belongs to a process that no
    // longer runs.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("0") });
    EXPECT_TRUE(sleeper.waitForStarted());
    const qint64 id = sleeper.processId();
    EXPECT_TRUE(sleeper.waitForFinished());
    return id;
}

} // namespace

TEST_F(FeedbackFilesTest, NamesFolderAndFilesAfterProcessAndFreshIdentifiers)
{
    const QString root = FeedbackFiles::root();
    EXPECT_TRUE(root.endsWith(QStringLiteral("/SkerrowFeedback/com.vexlo.corvia"))) << root.toStdString();
    EXPECT_TRUE(root.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // makeDirectory only names a folder; nothing exists on disk until a file's parent is prepared.
    const FeedbackFiles::Directory first = FeedbackFiles::makeDirectory();
    const FeedbackFiles::Directory second = FeedbackFiles::makeDirectory();
    // A report folder is named with the process identifier, a dash and an upper-case UUID.
    const QRegularExpression reportName(
        QStringLiteral("^%1-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").arg(pid));
    for (const auto& folder : { first, second }) {
        EXPECT_EQ(QFileInfo(folder.path).absolutePath(), root);
        EXPECT_TRUE(reportName.match(QFileInfo(folder.path).fileName()).hasMatch()) << folder.path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.path));
    }
    EXPECT_NE(first, second);
    // The incoming folder has one fixed name per process and gives the same value on every call.
    EXPECT_EQ(FeedbackFiles::incoming().path, QDir(root).filePath(pid + QStringLiteral("-incoming")));
    EXPECT_EQ(FeedbackFiles::incoming(), FeedbackFiles::incoming());

    const QString file = first.file(QStringLiteral("png"));
    EXPECT_EQ(QFileInfo(file).absolutePath(), first.path);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.png$")).match(QFileInfo(file).fileName()).hasMatch());
    // Each call to file draws a new name, even for the same extension.
    EXPECT_NE(file, first.file(QStringLiteral("png")));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(FeedbackFilesTest, PrepareParentMakesTheMissingFoldersAndRemoveTakesThemAway)
{
    const FeedbackFiles::Directory folder = FeedbackFiles::makeDirectory();
    folder.remove(); // never made: nothing to do, nothing reported
    const QString file = folder.file(QStringLiteral("jpg"));
    FeedbackFiles::prepareParent(file);
    FeedbackFiles::prepareParent(file); // an existing folder is no error
    writeFile(file, "x");
    folder.remove();
    EXPECT_FALSE(QFileInfo::exists(folder.path));

    // A plain file stands where a folder must be made, so prepareParent fails with
    // FeedbackFilesError.
    writeFile(QDir(FeedbackFiles::root()).filePath("blocker"), "x");
    EXPECT_THROW(
        FeedbackFiles::prepareParent(QDir(FeedbackFiles::root()).filePath("blocker/a.png")), FeedbackFilesError);
}

TEST_F(FeedbackFilesTest, RemovalNeverFollowsALinkOutOfTheFolder)
{
    QTemporaryDir outside;
    writeFile(QDir(outside.path()).filePath("keep.txt"), "keep");
    const FeedbackFiles::Directory folder = FeedbackFiles::makeDirectory();
    FeedbackFiles::prepareParent(folder.file(QStringLiteral("png")));
    // The link points out of the report folder, so removal must take the link itself and leave
    // keep.txt in the folder it points to.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(folder.path).filePath("link")));

    folder.remove();
    EXPECT_FALSE(QFileInfo::exists(folder.path));
    EXPECT_TRUE(QFileInfo::exists(QDir(outside.path()).filePath("keep.txt")));
}

TEST_F(FeedbackFilesTest, SweepRemovesOnlyWhatEndedProcessesLeft)
{
    QProcess running;
    running.start(QStringLiteral("sleep"), { QStringLiteral("infinity") });
    ASSERT_TRUE(running.waitForStarted());
    const QString live = QString::number(running.processId());
    const QString ended = QString::number(endedProcess());

    const QDir root(FeedbackFiles::root());
    ASSERT_TRUE(root.mkpath("."));
    struct Entry {
        QString name;
        bool folder;
        bool survives;
    };
    // Entries named after the ended process go, whether folder or file, bare or with a suffix. The
    // test process's incoming folder and the live sleeper's folder stay. Names that don't start
    // with digits and a dash stay ("word", "---", "12a-x"), and so do the eleven-digit name and
    // the dot file.
    const std::vector<Entry> entries {
        { ended + "-incoming", true, false },
        { ended + "-AB12", false, false },
        { ended, true, false },
        { pid + "-incoming", true, true },
        { live + "-0F3A", true, true },
        { "word", true, true },
        { "---", true, true },
        { "12a-x", true, true },
        { "99999999999-x", true, true },
        { ".hidden", false, true },
    };
    // Each folder holds a nested file, so the sweep must remove folders along with their contents.
    for (const Entry& entry : entries) {
        if (entry.folder)
            writeFile(root.filePath(entry.name + "/nested/file.png"), "x");
        else
            writeFile(root.filePath(entry.name), "x");
    }

    FeedbackFiles::sweep(root.path());
    for (const Entry& entry : entries)
        EXPECT_EQ(QFileInfo::exists(root.filePath(entry.name)), entry.survives) << entry.name.toStdString();

    // The sleeper would never end on its own, so it is killed here.
    running.kill();
    running.waitForFinished();
}

TEST_F(FeedbackFilesTest, OnlyTheFirstReportFolderOfAProcessSweeps)
{
    // waitForSweep lets the sweep started by the first call end before the stale folder below is
    // made.
    FeedbackFiles::makeDirectory(); // whichever call was first, the sweep has started now
    FeedbackFiles::waitForSweep();
    const QString stale = QDir(FeedbackFiles::root()).filePath(QString::number(endedProcess()) + "-incoming");
    writeFile(stale + "/a.png", "x");

    FeedbackFiles::makeDirectory();
    FeedbackFiles::waitForSweep();
    // The second call started no sweep, so the ended process's folder is still there.
    EXPECT_TRUE(QFileInfo::exists(stale));
}
