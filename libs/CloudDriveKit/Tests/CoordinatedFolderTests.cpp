#include "CoordinatedFolder.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure messages for paths.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using CloudDriveKit::CoordinatedFolder;
using CloudDriveKit::FileError;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

using Platform::testing::writeFile;

// Entries left in the staging area beside the folder.
QStringList stagingLeftovers(const QString& folder)
{
    return QDir(QFileInfo(folder).absolutePath() + QStringLiteral("/.CoordinatedFolder"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Runs a command as another process, as a file manager or sync tool would change the folder.
void outside(const QString& program, const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(program, arguments), 0) << program.toStdString();
}

// How long a test waits for a report that must come before it calls it a hang; a slow or loaded
// machine never takes this long.
constexpr std::chrono::milliseconds hangCeiling { 120'000 };

// Collects change reports and checks that they arrive one at a time on the folder's queue.
struct ChangeLog {
    std::mutex mutex;
    std::condition_variable arrived;
    QStringList paths;
    QStringList threads;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;

    CoordinatedFolder::Changed callback()
    {
        return [this](const QString& path) {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            QThread::msleep(2);
            {
                std::lock_guard lock(mutex);
                paths.append(path);
                threads.append(QThread::currentThread()->objectName());
            }
            running.fetch_sub(1);
            arrived.notify_all();
        };
    }

    // Waits until a report of `path` has arrived; answers everything reported until then.
    QStringList waitFor(const QString& path)
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, hangCeiling, [&] { return paths.contains(path); });
        return paths;
    }

    QStringList settled(std::chrono::milliseconds quiet = std::chrono::milliseconds(300))
    {
        QThread::msleep(quiet.count());
        std::lock_guard lock(mutex);
        return paths;
    }
};

class CoordinatedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path() + QStringLiteral("/Library");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Photos")));
    }

    QTemporaryDir temp;
    QString root;
};

} // namespace

TEST_F(CoordinatedFolderTest, ReplaceInstallsExactBytesAndLeavesNoStagingFolder)
{
    struct Case {
        const char* name;
        bool coordinates;
        QString relative;
        bool existing;
    };
    const Case cases[] = {
        { "new file", true, QStringLiteral("Photos/a.json"), false },
        { "over an existing file", true, QStringLiteral("Photos/b.json"), true },
        { "in folders that do not exist yet", true, QStringLiteral("Templates/Deep/c.json"), false },
        { "without coordination", false, QStringLiteral("Photos/d.json"), true },
        { "new folder without coordination", false, QStringLiteral("Assets/e.json"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatedFolder folder(root, c.coordinates, [](const QString&) {});
        const QString path = root + QLatin1Char('/') + c.relative;
        if (c.existing)
            writeFile(path, QByteArray(5000, 'o'));
        folder.replace(path, "{\"new\":1}");
        EXPECT_EQ(contents(path), QByteArray("{\"new\":1}"));
        EXPECT_EQ(stagingLeftovers(root), QStringList());
    }
}

TEST_F(CoordinatedFolderTest, FailedStagingLeavesTheTargetAlone)
{
    const QString path = root + QStringLiteral("/Photos/a.json");
    writeFile(path, "old");
    CoordinatedFolder folder(root, true, [](const QString&) {});

    // A file size limit makes writing the staged file fail, as a full volume would.
    struct sigaction ignore {
    }, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit {}, saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        folder.replace(path, QByteArray(4096, 'n'));
        ADD_FAILURE() << "replace succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(stagingLeftovers(root), QStringList());

    // A staging area that cannot be made fails before anything else happens.
    ASSERT_TRUE(QDir(temp.path() + QStringLiteral("/.CoordinatedFolder")).removeRecursively());
    writeFile(temp.path() + QStringLiteral("/.CoordinatedFolder"), "in the way");
    EXPECT_THROW(folder.replace(path, "new"), FileError);
    EXPECT_EQ(contents(path), QByteArray("old"));
}

TEST_F(CoordinatedFolderTest, RemoveDeletesAndToleratesMissingFiles)
{
    CoordinatedFolder folder(root, true, [](const QString&) {});
    const QString path = root + QStringLiteral("/Photos/a.json");
    writeFile(path, "x");
    folder.remove(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_NO_THROW(folder.remove(path));
    EXPECT_NO_THROW(folder.remove(root + QStringLiteral("/Nowhere/b.json")));
    EXPECT_EQ(stagingLeftovers(root), QStringList());
}

TEST_F(CoordinatedFolderTest, CallsReportTheirOutcome)
{
    CoordinatedFolder folder(root, true, [](const QString&) {});
    EXPECT_EQ(folder.read(std::nullopt, [](const QString& location) { return location; }), root);
    EXPECT_THROW(
        folder.read(root, [](const QString&) -> int { throw std::runtime_error("body"); }), std::runtime_error);

    // When the body never ran and nothing explains why, the call fails as an unknown read
    // failure, writes included.
    std::optional<int> none;
    try {
        CoordinatedFolder::outcome<int>(none, nullptr, nullptr, false, root);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.isReadUnknown());
        EXPECT_EQ(error.code(), 256);
    }

    // A folder that cannot be locked fails the call without running the body.
    CoordinatedFolder broken(QStringLiteral("/dev/null/Library"), true, [](const QString&) {});
    bool ran = false;
    EXPECT_THROW(broken.write(std::nullopt, [&](const QString&) { ran = true; }), FileError);
    EXPECT_FALSE(ran);
}

TEST_F(CoordinatedFolderTest, ReadsWaitForAnotherProcessThatHoldsTheFolder)
{
    const QString released = temp.path() + QStringLiteral("/released");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        flock(fd, LOCK_EX);
        [[maybe_unused]] auto w = ::write(ready[1], "x", 1);
        usleep(300 * 1000);
        ::close(::open(QFile::encodeName(released).constData(), O_CREAT | O_WRONLY, 0600));
        _exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    CoordinatedFolder folder(root, true, [](const QString&) {});
    const bool sawRelease = folder.read(std::nullopt, [&](const QString&) { return QFile::exists(released); });
    EXPECT_TRUE(sawRelease);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(CoordinatedFolderTest, AMoveByAnotherProcessIsOneChangeAtItsNewLocation)
{
    const QString from = root + QStringLiteral("/Photos/a.json");
    const QString to = root + QStringLiteral("/Photos/b.json");
    writeFile(from, "x");
    ChangeLog log;
    CoordinatedFolder folder(root, true, log.callback());
    folder.start();
    outside(QStringLiteral("mv"), { from, to });
    log.waitFor(to);
    EXPECT_EQ(log.settled(), QStringList { to });
    EXPECT_EQ(log.threads, QStringList { QStringLiteral("CoordinatedFolder Library") });
    EXPECT_EQ(folder.queueLabel(), QStringLiteral("CoordinatedFolder Library"));
}

TEST_F(CoordinatedFolderTest, OurOwnWritesAreNotReportedButOthersAre)
{
    ChangeLog log;
    CoordinatedFolder folder(root, true, log.callback());
    folder.start();
    const QString photo = root + QStringLiteral("/Photos/a.json");
    folder.replace(photo, "one");
    folder.replace(photo, "two");
    folder.replace(root + QStringLiteral("/Templates/t.json"), "new folder");
    folder.replace(root + QStringLiteral("/Settings.json"), "settings");
    folder.remove(photo);
    folder.remove(root + QStringLiteral("/Templates/t.json"));

    // Another process's change arrives after ours: any report of ours would come before it.
    const QString sentinel = root + QStringLiteral("/Photos/sentinel.json");
    outside(QStringLiteral("touch"), { sentinel });
    log.waitFor(sentinel);
    const QStringList seen = log.settled();
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.filter(QStringLiteral("sentinel")), seen);
    EXPECT_FALSE(log.overlapped);
}

TEST_F(CoordinatedFolderTest, FoldersCreatedLaterAreWatchedToo)
{
    ChangeLog log;
    CoordinatedFolder folder(root, true, log.callback());
    folder.start();
    const QString sub = root + QStringLiteral("/Assets/Nested");
    outside(QStringLiteral("mkdir"), { QStringLiteral("-p"), sub });
    // A new folder is watched before it is reported; a file written before that report may
    // arrive only as the folder's own report, so write once the folder has been seen.
    log.waitFor(root + QStringLiteral("/Assets"));
    const QString file = sub + QStringLiteral("/x.png");
    outside(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("echo data > '%1'").arg(file) });
    const QStringList seen = log.waitFor(file);
    EXPECT_TRUE(seen.contains(root + QStringLiteral("/Assets")));
    EXPECT_TRUE(seen.contains(file));

    // A removal by another process is reported; after stop nothing is.
    outside(QStringLiteral("rm"), { file });
    log.waitFor(file);
    folder.stop();
    const qsizetype before = log.settled().size();
    outside(QStringLiteral("touch"), { root + QStringLiteral("/Photos/late.json") });
    EXPECT_EQ(log.settled().size(), before);
    EXPECT_FALSE(log.overlapped);
}

TEST_F(CoordinatedFolderTest, WithoutCoordinationNothingIsWatched)
{
    ChangeLog log;
    CoordinatedFolder folder(root, false, log.callback());
    folder.start();
    outside(QStringLiteral("touch"), { root + QStringLiteral("/Photos/a.json") });
    EXPECT_TRUE(log.settled().isEmpty());
}

// A process killed at any step of a replacement leaves the old or the new file whole.
TEST_F(CoordinatedFolderTest, AKilledReplacementLeavesTheOldOrTheNewFile)
{
    using Step = CoordinatedFolder::ReplaceStep;
    const QByteArray oldBytes(64 * 1024, 'o');
    const QByteArray newBytes(96 * 1024, 'n');
    const struct {
        Step step;
        bool existing;
        bool expectNew;
    } cases[] = {
        { Step::staged, true, false },
        { Step::flushed, true, false },
        { Step::installed, true, true },
        { Step::folderFlushed, true, true },
        { Step::flushed, false, false },
        { Step::installed, false, true },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        const QString path = root + QStringLiteral("/Photos/%1/record.json").arg(index++);
        if (c.existing) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeFile(path, oldBytes);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CoordinatedFolder::setReplaceStepObserver([&](Step step) {
                if (step == c.step)
                    raise(SIGKILL);
            });
            CoordinatedFolder folder(root, true, [](const QString&) {});
            folder.replace(path, newBytes);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const QByteArray found = contents(path);
        if (c.expectNew)
            EXPECT_EQ(found, newBytes);
        else
            EXPECT_EQ(found, c.existing ? oldBytes : QByteArray("<missing>"));
    }
}

// Writers killed part-way leave their staging folders behind; the sweep removes those and
// nothing else: not the folder of a writer still at work in another process, and not what
// others keep in the staging area.
TEST_F(CoordinatedFolderTest, OnlyAbandonedStagingFoldersAreSwept)
{
    using Step = CoordinatedFolder::ReplaceStep;
    const QString area = temp.path() + QStringLiteral("/.CoordinatedFolder");
    // Replaces a file in a child process that stops itself (still alive, holding its staging
    // folder) or is killed once its bytes are staged; answers the child and its folder.
    const auto stagedChild = [&](int signal) -> std::pair<pid_t, QString> {
        const QStringList before = stagingLeftovers(root);
        const pid_t child = fork();
        if (child == 0) {
            CoordinatedFolder::setReplaceStepObserver([signal](Step step) {
                if (step == Step::staged)
                    raise(signal);
            });
            CoordinatedFolder folder(root, true, [](const QString&) {});
            folder.replace(root + QStringLiteral("/Photos/a.json"), QByteArray(4096, 'n'));
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WUNTRACED), child);
        EXPECT_TRUE(signal == SIGSTOP ? WIFSTOPPED(status) : WIFSIGNALED(status));
        QStringList added = stagingLeftovers(root);
        for (const QString& name : before)
            added.removeAll(name);
        EXPECT_EQ(added.size(), 1);
        return { child, added.value(0) };
    };
    const auto [live, liveFolder] = stagedChild(SIGSTOP);
    const auto [killed, killedFolder] = stagedChild(SIGKILL);

    const QString outsideFolder = temp.path() + QStringLiteral("/Outside");
    writeFile(temp.path() + QStringLiteral("/Outside.txt"), "kept");
    ASSERT_TRUE(QDir().mkpath(outsideFolder));
    writeFile(outsideFolder + QStringLiteral("/kept.txt"), "kept");
    const QString upper = QStringLiteral("0F8B7C2A-1D3E-4F5A-9B6C-7D8E9FA0B1C2");
    const QStringList others {
        QStringLiteral("notes.txt"), // not a name of ours
        upper.toLower(), // a folder, but not as we spell them
        QStringLiteral("3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F"), // a file under a name of ours
        QStringLiteral("5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D"), // links under names of ours
        QStringLiteral("6B7C8D9E-0F1A-4B2C-9D3E-4F5A6B7C8D9E"),
    };
    writeFile(area + QLatin1Char('/') + others[0], "kept");
    ASSERT_TRUE(QDir().mkpath(area + QLatin1Char('/') + others[1]));
    writeFile(area + QLatin1Char('/') + others[2], "kept");
    ASSERT_TRUE(QFile::link(outsideFolder, area + QLatin1Char('/') + others[3]));
    ASSERT_TRUE(QFile::link(temp.path() + QStringLiteral("/Outside.txt"), area + QLatin1Char('/') + others[4]));

    CoordinatedFolder folder(root, true, [](const QString&) {});
    folder.removeAbandonedStaging();
    QStringList expected = others + QStringList { liveFolder };
    expected.sort();
    QStringList left = stagingLeftovers(root);
    left.sort();
    EXPECT_EQ(left, expected);

    kill(live, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(live, &status, 0), live);
    folder.removeAbandonedStaging();
    expected.removeAll(liveFolder);
    left = stagingLeftovers(root);
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(contents(outsideFolder + QStringLiteral("/kept.txt")), QByteArray("kept"));
    EXPECT_EQ(contents(temp.path() + QStringLiteral("/Outside.txt")), QByteArray("kept"));
    EXPECT_EQ(contents(root + QStringLiteral("/Photos/a.json")), QByteArray("<missing>"));

    // Without a staging area there is nothing to do.
    ASSERT_TRUE(QDir(area).removeRecursively());
    EXPECT_NO_THROW(folder.removeAbandonedStaging());
}

TEST_F(CoordinatedFolderTest, MoveNeverReplacesAndIsNotReported)
{
    const QString from = root + QStringLiteral("/Settings.json");
    const QString to = root + QStringLiteral("/Settings (kept).json");
    const QString taken = root + QStringLiteral("/Photos/taken.json");
    writeFile(from, "moved");
    writeFile(taken, "taken");
    ChangeLog log;
    CoordinatedFolder folder(root, true, log.callback());
    folder.start();

    folder.move(from, to);
    EXPECT_EQ(contents(to), QByteArray("moved"));
    EXPECT_FALSE(QFile::exists(from));
    try {
        folder.move(to, taken);
        ADD_FAILURE() << "move replaced a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EEXIST);
    }
    EXPECT_EQ(contents(to), QByteArray("moved"));
    EXPECT_EQ(contents(taken), QByteArray("taken"));
    EXPECT_EQ(stagingLeftovers(root), QStringList());

    const QString sentinel = root + QStringLiteral("/Photos/sentinel.json");
    outside(QStringLiteral("touch"), { sentinel });
    log.waitFor(sentinel);
    const QStringList seen = log.settled();
    EXPECT_EQ(seen.filter(QStringLiteral("sentinel")), seen);
}
