/*
 * Runs the probe program as separate processes with chosen TREVIK_UI_TEST_MODE values and checks
 * over the session bus which of them answer bridge requests. Each Probe owns one QProcess: start
 * builds its environment, waitUntilReady parses the "ready <bus name> <pid>" line into busName and
 * pid, and the destructor kills the process and waits for it. All probes are started before any is
 * waited on, and each is then addressed through its own bus name and pid. A second test, built
 * only with AX_INSTRUMENTED_PROBE, flushes a real profile and merges it with the AX_LLVM_PROFDATA
 * tool.
 */
#include "BridgeRunner.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace AXTestSupport;

namespace {

// One run of the probe application with a given test-mode value.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString busName;
    QString pid;

    bool start(const std::optional<QString>& testMode, const QString& profileFile,
        const QString& program = QStringLiteral(AX_TEST_MODE_PROBE))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing the inherited value keeps the unset case truly unset; a given testMode is
        // inserted below.
        environment.remove(QStringLiteral("TREVIK_UI_TEST_MODE"));
        // An instrumented build's runtime starts its own profile file before the application
        // runs; keep that out of the current directory too.
        environment.insert(
            QStringLiteral("LLVM_PROFILE_FILE"), QFileInfo(profileFile).dir().filePath("runtime-%p.profraw"));
        if (testMode)
            environment.insert(QStringLiteral("TREVIK_UI_TEST_MODE"), *testMode);
        // With a trailing "/", as in the mode test, the profile directory is that folder itself,
        // so each case writes only into its own case<i> folder.
        environment.insert(QStringLiteral("TREVIK_AX_PROFILE_FILE"), profileFile);
        // Lets the probe's window and menu be created without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        // stderr goes to the test's own output, so only stdout is read for the ready line.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {});
        return process->waitForStarted();
    }

    bool waitUntilReady()
    {
        // Waits for a whole line, each wait lasting up to hangCeilingMilliseconds. The method
        // returns false when no more data comes in that time.
        while (!process->canReadLine())
            if (!process->waitForReadyRead(hangCeilingMilliseconds))
                return false;
        const QList<QByteArray> words = process->readLine().trimmed().split(' ');
        // The first line must be exactly three space-separated words starting with "ready";
        // anything else fails.
        if (words.size() != 3 || words[0] != "ready")
            return false;
        busName = QString::fromUtf8(words[1]);
        pid = QString::fromUtf8(words[2]);
        return true;
    }

    ~Probe()
    {
        // kill then waitForFinished, so no probe outlives its test, even after a failed assertion.
        process->kill();
        process->waitForFinished();
    }
};

} // namespace

TEST(TestModeTests, OnlyExactlyOneStartsTheBridgesAndOnlyOnce)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "these tests need a session bus (scripts/test)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    struct Case {
        std::optional<QString> testMode;
        bool active;
    };
    // Only the exact string "1" is active; "01", a leading space, "yes" and unset are not.
    const Case cases[] = { { "1", true }, { "01", false }, { " 1", false }, { "yes", false }, { {}, false } };

    std::vector<std::unique_ptr<Probe>> probes;
    // Every probe is started before any ready line is awaited, so their start-ups overlap.
    for (size_t i = 0; i < std::size(cases); ++i) {
        probes.push_back(std::make_unique<Probe>());
        // Case i writes under "case<i>/", for example "case0/" for the value "1".
        ASSERT_TRUE(probes.back()->start(cases[i].testMode, root.filePath(QStringLiteral("case%1/").arg(i))));
    }
    for (auto& probe : probes)
        ASSERT_TRUE(probe->waitUntilReady());

    for (size_t i = 0; i < probes.size(); ++i) {
        const Case& c = cases[i];
        const Probe& probe = *probes[i];
        const QString label = c.testMode.value_or(QStringLiteral("<unset>"));
        BridgeRunner runner(probe.busName);
        // The flush uses the profile folder from the probe's environment.
        const QString flush = QStringLiteral("flush-%1").arg(i);
        const QString await = QStringLiteral("await-%1").arg(i);
        // No profileFile in the request, so the probe falls back to TREVIK_AX_PROFILE_FILE from
        // its environment.
        runner.send(UITestBridgeBus::flushCoverageProfile, { { "requestId", flush } });
        runner.send(UITestBridgeBus::awaitMenuTrackingEnd, { { "requestId", await }, { "pid", probe.pid } });
        // Only active cases are waited on. Inactive ones get the longer 600 ms settle to give a
        // reply that should not come time to arrive.
        if (c.active) {
            ASSERT_TRUE(runner.waitForReply(flush)) << label.toStdString();
            ASSERT_TRUE(runner.waitForReply(await)) << label.toStdString();
        }
        BridgeRunner::settle(c.active ? 300 : 600);
        // Started twice, the application still answers each request once.
        EXPECT_EQ(runner.repliesTo(flush).size(), c.active ? 1u : 0u) << label.toStdString();
        EXPECT_EQ(runner.repliesTo(await).size(), c.active ? 1u : 0u) << label.toStdString();
        const QString diagnostics = QDir(root.filePath(QStringLiteral("case%1").arg(i)))
                                        .filePath("coverage-diagnostics-" + probe.pid + ".txt");
        // Diagnostics exist only for the active probe, whose flush ran and failed.
        EXPECT_EQ(QFile::exists(diagnostics), c.active) << label.toStdString();
        if (c.active) {
            // This probe is built without the runtime, so its flush reports the string "false".
            EXPECT_EQ(runner.repliesTo(flush)[0].userInfo.value("success"), QStringLiteral("false"));
        }
    }
}

#ifdef AX_INSTRUMENTED_PROBE
TEST(TestModeTests, InstrumentedBuildFlushesAProfileTheToolsAccept)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "these tests need a session bus (scripts/test)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    Probe probe;
    ASSERT_TRUE(probe.start(QStringLiteral("1"), root.filePath(QStringLiteral("env/%m-%p.profraw")),
        QStringLiteral(AX_INSTRUMENTED_PROBE)));
    ASSERT_TRUE(probe.waitUntilReady());

    // The request's profile file overrides the environment's.
    BridgeRunner runner(probe.busName);
    const QString folder = root.filePath(QStringLiteral("requested"));
    runner.send(UITestBridgeBus::flushCoverageProfile,
        { { "requestId", "instrumented" }, { "profileFile", folder + QStringLiteral("/%m-%p.profraw") } });
    ASSERT_TRUE(runner.waitForReply(QStringLiteral("instrumented")));
    EXPECT_EQ(runner.repliesTo(QStringLiteral("instrumented"))[0].userInfo.value("success"), QStringLiteral("true"));

    // The marker exists only after a successful flush and holds "ok"; no diagnostics file may sit
    // beside it.
    QFile marker(QDir(folder).filePath("flushed-" + probe.pid));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("ok"));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("coverage-diagnostics-" + probe.pid + ".txt")));

    QProcess merge;
    merge.setProcessChannelMode(QProcess::MergedChannels);
    // Exit code 0 shows that the merge tool accepted the buffer file; on failure, the tool's
    // merged output labels the check.
    merge.start(QStringLiteral(AX_LLVM_PROFDATA),
        { QStringLiteral("merge"), QStringLiteral("-o"), root.filePath(QStringLiteral("merged.profdata")),
            QDir(folder).filePath("buffer-" + probe.pid + ".profraw") });
    ASSERT_TRUE(merge.waitForFinished(hangCeilingMilliseconds));
    EXPECT_EQ(merge.exitCode(), 0) << merge.readAll().constData();
}
#endif
