/*
 * Drives FeedUpdater end to end against a ReleaseFixture, which publishes feeds and archives on a
 * local server and records the launches and quits the updater asks for. Each test builds an
 * updater over the fixture's host bundle and environment, often through UpdaterRun. The test
 * starts it, triggers a check, waits for the cycle to end, and then compares the recording
 * driver's step strings, the delegate's finished-cycle codes and the install folders on disk.
 * Other tests unpack archives made by a Python helper, and check that launchAfterExit holds the
 * new process until the old one has exited.
 */
#include "FeedUpdater.h"

#include "UpdateReleaseFixture.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace UpdaterKit;
using namespace UpdaterTestSupport;

namespace {

// The Python helper writes an archive made from entry specs such as "file:name",
// "symlink:name:target" or "hardlink:name:target" to its standard output. A non-zero exit is
// recorded as a test failure, but the output is returned anyway.
QByteArray hostileArchive(const QStringList& entries)
{
    const ProcessResult made = run(UPDATERKIT_PYTHON, QStringList { fixturePath("make-archive.py") } + entries);
    EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
    return made.output;
}

// One updater over a release fixture, with the application at build 10.
struct UpdaterRun {
    // The key fixture chooses which public key the host bundle carries. driver and delegate are
    // declared before updater, so they exist before the updater is given references to them.
    explicit UpdaterRun(ReleaseFixture& release, const QString& keyFixture = "signing-key.pub")
        : updater(
            release.hostBundle(keyFixture), release.hostBundle(keyFixture), driver, &delegate, release.environment())
    {
    }

    // Starts, checks, and waits for the cycle to end or the application to quit.
    void checkToTheEnd(ReleaseFixture& release)
    {
        // start returns an error only when the updater refuses to run, so an empty optional means
        // it is ready.
        ASSERT_FALSE(updater.start().has_value());
        updater.checkForUpdates();
        // The cycle is over once another check may begin, or once the fixture has seen a quit
        // after an install. The recorded steps are printed if neither happens in time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updater.canCheckForUpdates() || release.quits > 0; },
            UpdaterTestSupport::hangCeilingMilliseconds))
            << driver.steps.join(", ").toStdString();
    }

    RecordingUserDriver driver;
    RecordingCycleDelegate delegate;
    FeedUpdater updater;
};

TEST(FeedUpdaterTest, installsASignedReleaseSwapsTheFolderRelaunchesAndRemovesTheOldBuildAtTheNextStart)
{
    ReleaseFixture release;
    const QByteArray archive = release.buildArchive("20");
    release.publish("20", archive, release.sign(archive));

    UpdaterRun run(release);
    run.checkToTheEnd(release);

    // The step names come from the recording driver, one per stage the updater reports to it.
    EXPECT_EQ(
        run.driver.steps, QStringList({ "checking", "found 20", "downloading", "extracting", "ready", "installing" }));
    EXPECT_EQ(release.installedBuild(), "20");
    EXPECT_TRUE(QFileInfo(release.executable()).isExecutable());
    // The relaunch uses the installed executable with "--after-update" as its only argument, and
    // it happens exactly once.
    EXPECT_EQ(release.launches, QList<QStringList>({ { release.executable(), "--after-update" } }));
    EXPECT_EQ(release.quits, 1);
    // The replaced install survives as the ".old" folder with its build 10, and the ".new" folder
    // used for unpacking is gone.
    EXPECT_EQ(Platform::testing::readFile(release.installFolder() + ".old/build.txt"), "10");
    EXPECT_FALSE(QFileInfo::exists(release.installFolder() + ".new"));

    // The relaunched build starts its own updater, which clears the old build away.
    RecordingUserDriver driver;
    // The second updater stands for the relaunched build. Its start alone must remove the ".old"
    // folder, without any check being run.
    FeedUpdater next(release.hostBundle(), release.hostBundle(), driver, nullptr, release.environment());
    ASSERT_FALSE(next.start().has_value());
    EXPECT_FALSE(QFileInfo::exists(release.installFolder() + ".old"));
    EXPECT_EQ(release.installedBuild(), "20");
}

TEST(FeedUpdaterTest, theArchiveIsStreamedToAFileBesideTheInstallResumedAfterADropAndReportedAsItArrives)
{
    ReleaseFixture release;
    QByteArray archive = release.buildArchive("20");
    // Two megabytes that do not compress, so that progress comes in more than one report.
    QByteArray padding(2 * 1024 * 1024, '\0');
    // Seed 20 makes the data repeatable. The fill writes 524,288 32-bit words, 2 MiB in total, so
    // the archive cannot shrink below that.
    QRandomGenerator(20).fillRange(reinterpret_cast<quint32*>(padding.data()), padding.size() / 4);
    Platform::testing::writeFile(release.root() + "/release-20/padding", padding);
    // The archive is rebuilt from the release folder so that it includes the padding file before
    // it is signed and published.
    archive = ReleaseFixture::tarArchive(release.root() + "/release-20");
    release.publish("20", archive, release.sign(archive));
    // One dropped answer forces a single resumed request, which is counted below.
    release.dropsLeft = 1;

    UpdaterRun run(release);
    run.checkToTheEnd(release);

    EXPECT_EQ(
        run.driver.steps, QStringList({ "checking", "found 20", "downloading", "extracting", "ready", "installing" }));
    EXPECT_EQ(release.installedBuild(), "20");
    // Both the announced length and the received length reported to the driver must equal the
    // archive's size.
    EXPECT_EQ(run.driver.expectedLength, std::uint64_t(archive.size()));
    EXPECT_EQ(run.driver.receivedLength, std::uint64_t(archive.size()));
    EXPECT_GT(run.driver.progressReports, 1) << archive.size();
    // The partial download file kept beside the install must be removed once the install is done.
    EXPECT_FALSE(QFileInfo::exists(release.installFolder() + ".download"));
    int resumed = 0;
    for (const auto& request : release.requests())
        resumed += request.header("range").startsWith("bytes=") ? 1 : 0;
    EXPECT_EQ(resumed, 1);
}

TEST(FeedUpdaterTest, aSkippedBuildIsRememberedForAutomaticChecksButOfferedWhenTheUserAsks)
{
    ReleaseFixture release;
    const QByteArray archive = release.buildArchive("20");
    release.publish("20", archive, release.sign(archive));
    QTemporaryDir folder;
    UpdaterEnvironment environment = release.environment();
    // A defaults file in its own temporary folder is shared by both updaters, so the skip recorded
    // by the first is read by the second.
    environment.defaults = Platform::UserDefaults(folder.filePath("defaults.ini"));

    const auto waitForCycles = [](RecordingCycleDelegate& delegate, int count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return delegate.finishedCycles.size() >= count; }, UpdaterTestSupport::hangCeilingMilliseconds));
    };
    {
        RecordingUserDriver driver;
        driver.foundChoice = UpdateChoice::skip;
        RecordingCycleDelegate delegate;
        FeedUpdater updater(release.hostBundle(), release.hostBundle(), driver, &delegate, environment);
        ASSERT_FALSE(updater.start().has_value());
        updater.checkForUpdatesInBackground();
        // After the user skips build 20, the next background check shows nothing and ends with the
        // no-update code. Background checks record no "checking" step.
        waitForCycles(delegate, 1);
        updater.checkForUpdatesInBackground();
        waitForCycles(delegate, 2);
        EXPECT_EQ(driver.steps, QStringList({ "found 20" }));
        EXPECT_EQ(delegate.finishedCycles.last(), UpdaterError::noUpdateFoundCode);
    }
    // The next run remembers it; the user's own check still shows it, and a newer build is offered.
    RecordingUserDriver driver;
    driver.foundChoice = UpdateChoice::dismiss;
    RecordingCycleDelegate delegate;
    FeedUpdater updater(release.hostBundle(), release.hostBundle(), driver, &delegate, environment);
    ASSERT_FALSE(updater.start().has_value());
    updater.checkForUpdatesInBackground();
    waitForCycles(delegate, 1);
    // In the new run, the skipped build is not shown to the driver on an automatic check.
    EXPECT_TRUE(driver.steps.isEmpty());
    updater.checkForUpdates();
    waitForCycles(delegate, 2);
    // A check the user starts shows the skipped build again, this time after a "checking" step.
    EXPECT_EQ(driver.steps, QStringList({ "checking", "found 20" }));
    const QByteArray newer = release.buildArchive("21");
    // The skip covers build 20 only, so build 21 is offered on the next background check.
    release.publish("21", newer, release.sign(newer));
    updater.checkForUpdatesInBackground();
    waitForCycles(delegate, 3);
    EXPECT_EQ(driver.steps.last(), "found 21");
}

// Whatever is wrong with the download, the install folder stays as it was and nothing starts.
TEST(FeedUpdaterTest, refusedDownloadsAreUpdaterErrorsAndLeaveTheInstallUntouched)
{
    struct Case {
        const char* name;
        std::function<void(ReleaseFixture&)> publish;
        const char* keyFixture;
        int code;
    };
    const Case cases[] = {
        { "one byte changed after signing",
            [](ReleaseFixture& release) {
                QByteArray archive = release.buildArchive("20");
                const QString signature = release.sign(archive);
                // One bit in the middle byte is flipped after signing, so the published signature
                // no longer matches.
                archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x01);
                release.publish("20", archive, signature);
            },
            "signing-key.pub", UpdaterError::archiveSignatureCode },
        { "signed with a foreign key",
            [](ReleaseFixture& release) {
                const QByteArray archive = release.buildArchive("20");
                release.publish("20", archive, release.sign(archive, "other-key.pem"));
            },
            "signing-key.pub", UpdaterError::archiveSignatureCode },
        { "checked against a foreign key",
            [](ReleaseFixture& release) {
                const QByteArray archive = release.buildArchive("20");
                release.publish("20", archive, release.sign(archive));
            },
            "other-key.pub", UpdaterError::archiveSignatureCode },
        { "no signature", [](ReleaseFixture& release) { release.publish("20", release.buildArchive("20"), ""); },
            "signing-key.pub", UpdaterError::archiveSignatureCode },
        { "truncated download",
            [](ReleaseFixture& release) {
                const QByteArray archive = release.buildArchive("20");
                const QString signature = release.sign(archive);
                release.publish("20", archive, signature);
                // The archive was published with its signature, and the file at its URL is then
                // replaced by the first half. The expected code here is the download error rather
                // than the signature error.
                release.publishFile("/Corvia-20.tar.gz", archive.left(archive.size() / 2));
            },
            "signing-key.pub", UpdaterError::downloadFailedCode },
        { "signed entry leading out of the install",
            [](ReleaseFixture& release) {
                // "../x" would land at the fixture root, which the checks below test for a stray
                // "x".
                const QByteArray archive = hostileArchive({ "file:corvia", "file:../x" });
                release.publish("20", archive, release.sign(archive));
            },
            "signing-key.pub", UpdaterError::extractionFailedCode },
        { "signed release without the application",
            [](ReleaseFixture& release) {
                // The archive is well formed and signed but has no "corvia" entry, so the failure
                // is reported at installation rather than at extraction.
                const QByteArray archive = hostileArchive({ "file:other" });
                release.publish("20", archive, release.sign(archive));
            },
            "signing-key.pub", UpdaterError::installationFailedCode },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ReleaseFixture release;
        testCase.publish(release);
        UpdaterRun run(release, testCase.keyFixture);
        run.checkToTheEnd(release);

        ASSERT_TRUE(run.driver.lastError.has_value());
        EXPECT_EQ(run.driver.lastError->code(), testCase.code) << run.driver.lastError->description().toStdString();
        // Each refused cycle must end with exactly one finished cycle carrying that same code.
        EXPECT_EQ(run.delegate.finishedCycles, QList<std::optional<int>>({ testCase.code }));
        EXPECT_EQ(release.installedBuild(), "10");
        EXPECT_FALSE(QFileInfo::exists(release.root() + "/x"));
        EXPECT_FALSE(QFileInfo::exists(release.installFolder() + ".new"));
        EXPECT_TRUE(release.launches.isEmpty());
        EXPECT_EQ(release.quits, 0);
    }
}

TEST(FeedUpdaterTest, feedsThatCannotBeReadEndTheCheckWithAnUpdaterError)
{
    struct Case {
        const char* name;
        std::function<void(ReleaseFixture&, UpdateBundle&)> prepare;
        int code;
    };
    const Case cases[] = {
        { "not XML",
            [](ReleaseFixture& release, UpdateBundle&) {
                // An unclosed document makes the feed malformed rather than unreachable.
                release.publishFile("/appcast-stable.xml", "<rss><channel>");
            },
            UpdaterError::malformedFeedCode },
        { "no network",
            [](ReleaseFixture&, UpdateBundle& bundle) {
                // A port with nothing listening makes the feed load fail.
                bundle.info[UpdateBundle::feedURLKey]
                    = QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(HTTPKit::HTTPTestServer::unusedPort());
            },
            UpdaterError::feedLoadFailedCode },
        { "plain http off this computer",
            [](ReleaseFixture&, UpdateBundle& bundle) {
                // Plain http to a host other than this computer is refused as a load failure.
                bundle.info[UpdateBundle::feedURLKey] = QStringLiteral("http://updates.example.com/appcast.xml");
            },
            UpdaterError::feedLoadFailedCode },
        { "signature required but missing",
            [](ReleaseFixture& release, UpdateBundle& bundle) {
                // The feed is published without a signature while the bundle requires a signed
                // feed.
                release.publishFile("/appcast-stable.xml", release.feed("20", 1, ""));
                bundle.info[UpdateBundle::requireSignedFeedKey] = true;
            },
            UpdaterError::feedSignatureCode },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ReleaseFixture release;
        UpdateBundle bundle = release.hostBundle();
        testCase.prepare(release, bundle);
        RecordingUserDriver driver;
        RecordingCycleDelegate delegate;
        FeedUpdater updater(bundle, bundle, driver, &delegate, release.environment());
        ASSERT_FALSE(updater.start().has_value());
        updater.checkForUpdates();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return updater.canCheckForUpdates(); }, UpdaterTestSupport::hangCeilingMilliseconds));
        // A failed check shows only "checking" followed by the error step carrying the same code.
        EXPECT_EQ(driver.steps, QStringList({ "checking", QStringLiteral("error %1").arg(testCase.code) }));
        EXPECT_EQ(delegate.finishedCycles, QList<std::optional<int>>({ testCase.code }));
    }
}

TEST(FeedUpdaterTest, aFeedWithNothingNewerReportsNoUpdateWithItsReason)
{
    struct Case {
        const char* offered;
        int reason;
    };
    // Build 10 is what is already installed and build 9 is older, and the two give different
    // no-update reasons.
    for (const Case& testCase : { Case { "10", 1 }, Case { "9", 2 } }) {
        SCOPED_TRACE(testCase.offered);
        ReleaseFixture release;
        release.publishFile("/appcast-stable.xml", release.feed(testCase.offered, 1, "c2ln"));
        UpdaterRun run(release);
        run.checkToTheEnd(release);
        EXPECT_EQ(run.driver.steps, QStringList({ "checking", "not found" }));
        ASSERT_TRUE(run.driver.lastError.has_value());
        EXPECT_EQ(run.driver.lastError->code(), UpdaterError::noUpdateFoundCode);
        EXPECT_EQ(run.driver.lastError->reason(), testCase.reason);
        // The cycle began with checkForUpdates, so the error is marked as started by the user.
        EXPECT_TRUE(run.driver.lastError->isUserInitiated());
    }
}

TEST(FeedUpdaterTest, aReplyTheDriverDropsEndsTheCycleWithoutInstalling)
{
    ReleaseFixture release;
    const QByteArray archive = release.buildArchive("20");
    release.publish("20", archive, release.sign(archive));
    UpdaterRun run(release);
    // The driver never answers the found step, so no download begins and the cycle finishes
    // without an error code.
    run.driver.dropFoundReply = true;
    run.checkToTheEnd(release);
    EXPECT_EQ(run.driver.steps, QStringList({ "checking", "found 20" }));
    EXPECT_EQ(run.delegate.finishedCycles, QList<std::optional<int>>({ std::nullopt }));
    EXPECT_EQ(release.installedBuild(), "10");
}

TEST(FeedUpdaterTest, doesNotStartWithoutAKeyOrInAnInstallItMayNotReplace)
{
    struct Case {
        const char* name;
        std::function<void(ReleaseFixture&, UpdateBundle&, UpdaterEnvironment&)> prepare;
    };
    const Case cases[] = {
        { "no key",
            [](ReleaseFixture&, UpdateBundle& bundle, UpdaterEnvironment&) {
                bundle.info.remove(UpdateBundle::publicEDKeyKey);
            } },
        { "a key that is not 32 bytes",
            [](ReleaseFixture&, UpdateBundle& bundle, UpdaterEnvironment&) {
                // The label says this value decodes to a length other than 32 bytes.
                bundle.info[UpdateBundle::publicEDKeyKey] = QStringLiteral("c2hvcnQ=");
            } },
        { "a key given as bytes",
            [](ReleaseFixture&, UpdateBundle& bundle, UpdaterEnvironment&) {
                // The same key text is stored as bytes instead of a string, and start must refuse
                // it.
                bundle.info[UpdateBundle::publicEDKeyKey]
                    = bundle.info[UpdateBundle::publicEDKeyKey].toString().toLatin1();
            } },
        { "a read-only install",
            [](ReleaseFixture& release, UpdateBundle&, UpdaterEnvironment&) {
                ::chmod(QFile::encodeName(release.installFolder()).constData(), 0555);
            } },
        { "an install owned by another user",
            [](ReleaseFixture& release, UpdateBundle&, UpdaterEnvironment&) {
                // The owner becomes a user id one above the effective one.
                ASSERT_EQ(::chown(QFile::encodeName(release.installFolder()).constData(), ::geteuid() + 1, -1), 0);
            } },
        { "a package install",
            [](ReleaseFixture&, UpdateBundle&, UpdaterEnvironment& environment) {
                // The executable path points into a system folder, which the label calls a package
                // install.
                environment.executablePath = QStringLiteral("/usr/bin/env");
            } },
        { "an unknown location",
            [](ReleaseFixture& release, UpdateBundle&, UpdaterEnvironment& environment) {
                // The executable path points into a folder that does not exist.
                environment.executablePath = release.root() + "/missing/corvia";
            } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ReleaseFixture release;
        // A leftover ".old" build is planted so the test can show that a refused start does not
        // clear it, unlike the successful start in the first test.
        Platform::testing::writeFile(release.installFolder() + ".old/build.txt", "9");
        UpdateBundle bundle = release.hostBundle();
        UpdaterEnvironment environment = release.environment();
        testCase.prepare(release, bundle, environment);
        RecordingUserDriver driver;
        FeedUpdater updater(bundle, bundle, driver, nullptr, environment);

        const std::optional<UpdaterError> error = updater.start();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), UpdaterError::unavailableCode);
        // After a refused start, no check is possible and checkForUpdates reaches the driver with
        // nothing.
        EXPECT_FALSE(updater.canCheckForUpdates());
        updater.checkForUpdates();
        EXPECT_TRUE(driver.steps.isEmpty());
        // A refused start touches nothing beside the install either.
        EXPECT_TRUE(QFileInfo::exists(release.installFolder() + ".old/build.txt"));
        ::chmod(QFile::encodeName(release.installFolder()).constData(), 0755);
    }
}

TEST(UpdateInstallationTest, unpackingRefusesEntriesThatLeaveTheFolderAndKeepsNothing)
{
    // Each list is one archive. These specs cover entries that escape the destination through
    // "..", an absolute path, a symlink or a hardlink, plus device and fifo entries.
    const QStringList hostile[] = {
        { "file:corvia", "file:../x" },
        { "file:corvia", "file:a/../../x" },
        { "file:/tmp/absolute-x" },
        { "symlink:lib:/etc" },
        { "dir:lib", "symlink:lib/up:../../x" },
        { "symlink:escape:..", "file:escape/x" },
        { "file:corvia", "hardlink:copy:../x" },
        { "chardev:null" },
        { "fifo:pipe" },
    };
    for (const QStringList& entries : hostile) {
        SCOPED_TRACE(entries.join(' ').toStdString());
        QTemporaryDir root;
        const QString destination = root.path() + "/Corvia.new";
        try {
            // unpack must throw, so reaching the next line is itself a failure.
            UpdateInstallation::unpack(hostileArchive(entries), destination, {});
            ADD_FAILURE() << "unpacked";
        } catch (const UpdaterError& error) {
            EXPECT_EQ(error.code(), UpdaterError::extractionFailedCode);
        }
        EXPECT_FALSE(QFileInfo::exists(destination));
        // The temporary root must be left completely empty, with not even a partial destination.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
        EXPECT_FALSE(QFileInfo::exists("/tmp/absolute-x"));
    }

    // Links that stay inside, and a "./" prefix as tar writes it, are fine.
    QTemporaryDir root;
    const QString destination = root.path() + "/Corvia.new";
    // "top" passes through "lib/.." but resolves inside the destination, and the hardlink targets
    // a file inside it, so all three links are accepted.
    UpdateInstallation::unpack(hostileArchive({ "dir:./lib", "file:lib/v1", "symlink:lib/current:v1",
                                   "symlink:top:lib/../lib/v1", "hardlink:copy:lib/v1" }),
        destination, {});
    EXPECT_EQ(Platform::testing::readFile(destination + "/lib/current"), "content of lib/v1");
    EXPECT_EQ(Platform::testing::readFile(destination + "/top"), "content of lib/v1");
    EXPECT_EQ(Platform::testing::readFile(destination + "/copy"), "content of lib/v1");
}

} // namespace

namespace {

TEST(UpdaterEnvironmentTest, theNewBuildStartsOnlyOnceTheOldProcessHasEndedWithItsArgumentsAsGiven)
{
    QTemporaryDir folder;
    // The old build lives until its input ends.
    QProcess oldBuild;
    // cat runs until its input is closed, which lets the test choose when the old process ends.
    oldBuild.start("cat", {});
    ASSERT_TRUE(oldBuild.waitForStarted());
    // The file name contains shell command substitution. If the launch went through a shell, a
    // file named "injected" would appear.
    const QString marker = folder.path() + "/new build $(touch injected).txt";

    // launchAfterExit takes the old process's id and returns a callable that launches a program
    // with its arguments once that process has ended.
    const auto launch = UpdaterEnvironment::launchAfterExit(oldBuild.processId());
    ASSERT_TRUE(launch("/usr/bin/touch", { marker }));
    // While cat is still running, the new program must not have run yet.
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Closing cat's input ends it, which should release the waiting launch.
    oldBuild.closeWriteChannel();
    ASSERT_TRUE(oldBuild.waitForFinished(UpdaterTestSupport::hangCeilingMilliseconds));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, UpdaterTestSupport::hangCeilingMilliseconds));
    // The marker exists under its literal name, and no "injected" file appears in the folder or
    // the working directory.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/injected"));
    EXPECT_FALSE(QFileInfo::exists("injected"));
}

} // namespace
