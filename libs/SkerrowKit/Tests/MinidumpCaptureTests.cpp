/*
 * Runs this same test program again as a child that starts crash capture and then ends as an
 * environment variable says: segmentation fault, stack overflow, abort, uncaught exception, exit
 * or a blocked GUI thread. The parent waits for the child and then reads what it left under a
 * temporary root, the way a next launch would, through CrashMonitor::analyzePreviousLaunch and
 * CrashReportBuilder. It checks the minidump with an external Python reader, readelf and, when it
 * is installed, lldb. The root and mode reach the child only through two environment variables, so
 * the child test stops at once when run on its own. A last test checks that a writer takes over
 * the SIGSEGV and terminate handlers and gives them back when destroyed.
 */
#include "BreakpadMonitor.h"
#include "CommandChannel.h"
#include "CrashCaptureFactory.h"
#include "CrashMonitor.h"
#include "CrashReportBuilder.h"
#include "FrontState.h"
#include "HTTPTestServer.h"
#include "MinidumpWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

// The process environment, which runChild copies so the child inherits all of it and gets the two
// variables below added.
extern char** environ;

namespace SkerrowKit {
namespace {

// Set by runChild and read by the child test: the root is where the child's capture keeps its
// dumps and state, and the mode picks how the child ends.
constexpr char rootVariable[] = "SKERROW_DUMP_CHILD_ROOT";
constexpr char modeVariable[] = "SKERROW_DUMP_CHILD_MODE";

// Capture settings for the child: version 2.4, build 45, and the 250 ms and 500 ms hang settings
// under which the hang mode gets sampled.
SkerrowConfiguration childConfiguration(const QString& root)
{
    SkerrowConfiguration configuration;
    configuration.directory = root;
    configuration.appVersion = QStringLiteral("2.4");
    configuration.build = QStringLiteral("45");
    configuration.hangThresholdMs = 250;
    configuration.hangSampleMs = 500;
    return configuration;
}

DeviceInfo childDevice()
{
    DeviceInfo device;
    device.osVersion = QStringLiteral("6.1");
    device.physicalMemory = 16ull << 30;
    return device;
}

// Carries the same app version, build, OS version and memory (16 << 30 bytes, 16 GiB) as
// childConfiguration and childDevice, so the analysis compares the crashed launch against a
// matching current one.
LaunchContext parentLaunch()
{
    return { QStringLiteral("2.4"), QStringLiteral("45"), QStringLiteral("6.1"), 16ull << 30,
        QDateTime::currentDateTimeUtc(), false, false };
}

// Kept out of line so that the crashing frame has a name of its own.
[[gnu::noinline]] void crashBySegmentationFault()
{
    // Both volatile qualifiers keep the compiler from removing or reasoning away the null store,
    // so the fault happens on this very instruction; the segv case checks for an exception address
    // of 0 from it.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Runs the thread out of stack: the handler then only runs on its alternate stack.
[[gnu::noinline]] int recurseForever(int depth)
{
    // The volatile 1 KiB array and the addition after the recursive call stop the compiler from
    // turning the recursion into a loop, so each level takes real stack until the guard page
    // faults with SIGSEGV.
    volatile char frame[1024];
    frame[depth % sizeof frame] = char(depth);
    return recurseForever(depth + 1) + frame[0];
}

[[gnu::noinline]] void throwUncaught()
{
    // With --gtest_catch_exceptions=0 from runChild this escapes to std::terminate; the parent
    // expects kind exception with this type and message, and SIGABRT as the ending signal.
    throw std::runtime_error("disk on fire");
}

// Started in a child process by the tests below (never on its own): starts crash capture the
// way the front state does, with our minidump writer, and then ends as the mode says.
TEST(MinidumpChild, DISABLED_EndsAsTold)
{
    // An empty root means the test was started without runChild's environment, and ASSERT_FALSE
    // stops it before anything is written.
    const QString root = qEnvironmentVariable(rootVariable);
    const QByteArray mode = qgetenv(modeVariable);
    ASSERT_FALSE(root.isEmpty());
    // Set before startCapture, so the capture the front state starts writes its dumps through
    // MinidumpWriter.
    BreakpadMonitor::setFactory(MinidumpWriter::factory());
    auto clock = std::make_shared<SystemSkerrowClock>();
    auto front = FrontState::make(true, clock, std::make_shared<CrashCaptureFactory>(clock, QStringLiteral("corvia")));
    auto channel = std::make_shared<CommandChannel>();
    std::shared_ptr<CaptureMonitor> monitor;
    // The session ID is set before startCapture inside the same withValues call; the parent later
    // finds "session-7" as the previous session, and the monitor is copied out for the exit mode.
    front->withValues([&](FrontState::Values& values) {
        values.sessionID = QStringLiteral("session-7");
        front->startCapture(values, childConfiguration(root), childDevice(), values.consentGeneration, channel);
        monitor = values.monitor;
    });
    ASSERT_TRUE(monitor);
    // The parent expects this to be the last breadcrumb of the crashed session.
    front->breadcrumb(QStringLiteral("ui.open"));

    if (mode == "segv")
        crashBySegmentationFault();
    if (mode == "abort")
        std::abort();
    if (mode == "overflow")
        recurseForever(0);
    if (mode == "exception")
        throwUncaught();
    if (mode == "exit") {
        // What the facade's exit hook does for the published state.
        static std::shared_ptr<SessionStateMarks> marks = std::dynamic_pointer_cast<SessionStateMarks>(monitor);
        std::atexit([] { marks->recordExit(); });
        std::exit(3);
    }
    if (mode == "hang") {
        // Blocked for longer than the parent waits for the sample.
        QTimer::singleShot(0, [] { std::this_thread::sleep_for(2 * HTTPKit::testHangCeiling); });
        QEventLoop loop;
        QTimer::singleShot(2 * HTTPKit::testHangCeiling, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Reached only for an unknown mode, or when the chosen ending did not end the process.
    FAIL() << "unknown mode " << mode.toStdString();
}

// Runs the child in `mode` with its files under `root`; answers its wait status. `whileRunning`
// may end it early.
int runChild(const char* mode, const QString& root, const std::function<void(pid_t)>& whileRunning = {})
{
    // The child is this same executable, run with a filter that selects only the disabled child
    // test, and with --gtest_catch_exceptions=0 so an uncaught exception reaches std::terminate
    // instead of being reported by gtest.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::vector<std::string> arguments { program.toStdString(), "--gtest_also_run_disabled_tests",
        "--gtest_filter=MinidumpChild.DISABLED_EndsAsTold", "--gtest_catch_exceptions=0" };
    std::vector<std::string> environment;
    // The child gets the parent's whole environment plus the root and mode variables.
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(rootVariable) + "=" + QFile::encodeName(root).toStdString());
    environment.push_back(std::string(modeVariable) + "=" + mode);
    std::vector<char*> argv;
    // argv and envp point into the strings held by arguments and environment, which must stay
    // alive and unchanged until posix_spawn returns.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // A spawn failure answers -1 instead of a wait status.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    // Called after the spawn and before the wait, so it can watch the running child and kill it;
    // waitpid then collects whatever ending that caused.
    if (whileRunning)
        whileRunning(pid);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

QString dumpDirectory(const QTemporaryDir& dir)
{
    // The place under the child's root where the tests expect its .dmp files.
    return dir.filePath(QStringLiteral("crash/dumps"));
}

// The independent reader's view of a minidump (Tests/minidump_reader.py, written from the
// format's public layout).
QJsonObject readMinidump(const QString& path)
{
    QProcess reader;
    // SKERROW_MINIDUMP_READER is the reader script's path. A timeout or a non-zero exit adds a
    // non-fatal failure with the reader's error output and answers an empty object, so the checks
    // after it fail on missing fields.
    reader.start(QStringLiteral("python3"), { QStringLiteral(SKERROW_MINIDUMP_READER), path });
    if (!reader.waitForFinished(HTTPKit::testHangCeilingMilliseconds) || reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// The module of the reader's list holding `address`, or an empty object.
QJsonObject moduleAt(const QJsonObject& dump, std::uint64_t address)
{
    for (const QJsonValue& value : dump[QStringLiteral("modules")].toArray()) {
        const QJsonObject module = value.toObject();
        // The reader gives base as a hex string and size as a number. Testing address - base <
        // size after address >= base cannot overflow the way base + size could: for base 0x1000
        // and size 0x200, address 0x11ff matches and 0x1200 does not.
        const auto base = std::uint64_t(module[QStringLiteral("base")].toString().toULongLong(nullptr, 16));
        const auto size = std::uint64_t(module[QStringLiteral("size")].toDouble());
        if (address >= base && address - base < size)
            return module;
    }
    return {};
}

// The first 16 bytes of the GNU build identifier `readelf -n` shows for `path`, in hex.
QString buildIDPrefix(const QString& path)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-n"), path });
    readelf.waitForFinished(HTTPKit::testHangCeilingMilliseconds);
    const QString output = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    const qsizetype at = output.indexOf(QStringLiteral("Build ID: "));
    if (at < 0)
        return {};
    // The 10 skips the "Build ID: " label, and 32 hex digits are 16 bytes; no build ID in
    // readelf's output gives an empty string, which the main test rejects.
    return output.mid(at + 10, 32);
}

TEST(MinidumpCapture, ACrashingChildLeavesADumpTheNextLaunchReports)
{
    // For abort and the exception the signal comes from std::abort rather than from the test's own
    // code, so only segv and overflow check the module of the faulting instruction.
    const struct {
        const char* mode;
        int signal;
        CrashDump::Kind kind;
        const char* exceptionName;
        const char* exceptionReason;
        // Whether the faulting instruction is in the test program itself.
        bool faultInProgram;
    } cases[] = {
        { "segv", SIGSEGV, CrashDump::Kind::crash, "", "", true },
        { "overflow", SIGSEGV, CrashDump::Kind::crash, "", "", true },
        { "abort", SIGABRT, CrashDump::Kind::crash, "", "", false },
        { "exception", SIGABRT, CrashDump::Kind::exception, "std::runtime_error", "disk on fire", false },
    };
    const QString program = QCoreApplication::applicationFilePath();
    const QString programBuildID = buildIDPrefix(program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh root for each case, so each analysis sees only the dumps and state of its own
        // child.
        QTemporaryDir dir;
        const int status = runChild(c.mode, dir.path());
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // The capture's handler must let the original signal end the process after the dump is
        // written.
        EXPECT_EQ(WTERMSIG(status), c.signal) << "the process still ends by its own signal";

        const QStringList dumps = QDir(dumpDirectory(dir)).entryList({ QStringLiteral("*.dmp") }, QDir::Files);
        ASSERT_EQ(dumps.size(), 1) << "one dump, also when an exception ends in abort()";
        // Reads the child's leftover files as the next launch would, with a current launch context
        // that matches the child's.
        const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), parentLaunch());
        ASSERT_EQ(analysis.classification(), ExitClassification::crash);
        ASSERT_TRUE(analysis.crash);
        EXPECT_EQ(analysis.crash->minidumpID + QStringLiteral(".dmp"), dumps.first());
        EXPECT_TRUE(analysis.crash->configURL) << "the config names its dump";
        EXPECT_EQ(analysis.crash->kind, c.kind);
        EXPECT_EQ(analysis.crash->exceptionName, QLatin1String(c.exceptionName));
        EXPECT_EQ(analysis.crash->exceptionReason, QLatin1String(c.exceptionReason));
        // The recorded crash time must lie within two minutes of now.
        EXPECT_LT(std::abs(analysis.crash->crashedAt.secsTo(QDateTime::currentDateTimeUtc())), 120);
        ASSERT_TRUE(analysis.previous);
        EXPECT_EQ(analysis.previous->sessionID, QStringLiteral("session-7"));
        ASSERT_FALSE(analysis.breadcrumbs.empty());
        EXPECT_EQ(analysis.breadcrumbs.back().name, QStringLiteral("ui.open"));

        const std::optional<skerrow::v1::CrashReport> report = CrashReportBuilder::report(
            analysis, QStringLiteral("event"), QDateTime::currentDateTimeUtc(), QString(), 16'777'216);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->kind(),
            c.kind == CrashDump::Kind::exception ? skerrow::v1::CRASH_KIND_EXCEPTION : skerrow::v1::CRASH_KIND_CRASH);
        EXPECT_EQ(report->exception_type(), c.exceptionName);
        EXPECT_EQ(report->exception_message(), c.exceptionReason);
        ASSERT_TRUE(report->has_minidump());
        // A minidump starts with the MDMP signature, so the report carries the raw dump file.
        EXPECT_EQ(report->minidump().substr(0, 4), "MDMP");
        EXPECT_EQ(report->previous_session_id(), "session-7");

        const QJsonObject dump = readMinidump(analysis.crash->url);
        EXPECT_EQ(dump[QStringLiteral("architecture")].toInt(), 9) << "x86-64";
        EXPECT_EQ(dump[QStringLiteral("platform")].toInt(), 0x8201) << "Linux";
        EXPECT_EQ(dump[QStringLiteral("exception_code")].toInt(), c.signal);
        const QJsonArray threads = dump[QStringLiteral("threads")].toArray();
        // The dump is expected to hold a single thread, and it must be the one the exception
        // record names.
        ASSERT_EQ(threads.size(), 1);
        const QJsonObject thread = threads.first().toObject();
        EXPECT_EQ(thread[QStringLiteral("id")], dump[QStringLiteral("exception_thread")]);
        EXPECT_GT(thread[QStringLiteral("stack_bytes")].toInt(), 0);
        const std::uint64_t rip = thread[QStringLiteral("rip")].toString().toULongLong(nullptr, 16);
        const std::uint64_t rsp = thread[QStringLiteral("rsp")].toString().toULongLong(nullptr, 16);
        const std::uint64_t stackStart = thread[QStringLiteral("stack_start")].toString().toULongLong(nullptr, 16);
        // The copy starts just below the stack pointer; after an overflow the stack pointer is in
        // the guard page and the copy starts at the first readable page above it.
        EXPECT_LT(std::max(rsp, stackStart) - std::min(rsp, stackStart), 4096u);
        // The segv mode writes through a null pointer, so the faulting address is 0.
        if (c.mode == std::string_view("segv"))
            EXPECT_EQ(dump[QStringLiteral("exception_address")].toString(), QStringLiteral("0"));
        if (c.faultInProgram) {
            // The faulting instruction is in the test program, whose module carries its build ID.
            const QJsonObject module = moduleAt(dump, rip);
            EXPECT_EQ(module[QStringLiteral("path")].toString(), program);
            EXPECT_FALSE(programBuildID.isEmpty());
            EXPECT_EQ(module[QStringLiteral("build_id")].toString(), programBuildID);
        }
        // The dump must list more than three loaded modules, and its memory map text must name the
        // program.
        EXPECT_GT(dump[QStringLiteral("modules")].toArray().size(), 3);
        EXPECT_TRUE(dump[QStringLiteral("maps")].toString().contains(QFileInfo(program).fileName()));
    }
}

TEST(MinidumpCapture, IndependentDebuggerReadsTheDump)
{
    // Looks for lldb-15 on PATH; without it the test is skipped rather than failed.
    const QString lldb = QStandardPaths::findExecutable(QStringLiteral("lldb-15"));
    if (lldb.isEmpty())
        GTEST_SKIP() << "lldb-15 is not installed";
    QTemporaryDir dir;
    const int status = runChild("segv", dir.path());
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList dumps = QDir(dumpDirectory(dir)).entryList({ QStringLiteral("*.dmp") }, QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    QProcess debugger;
    // Batch mode loads the dump as a core file, runs the three commands and exits.
    debugger.start(lldb,
        { QStringLiteral("--batch"), QStringLiteral("-c"), QDir(dumpDirectory(dir)).filePath(dumps.first()),
            QStringLiteral("-o"), QStringLiteral("thread list"), QStringLiteral("-o"), QStringLiteral("bt"),
            QStringLiteral("-o"), QStringLiteral("image list") });
    ASSERT_TRUE(debugger.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    const QString output = QString::fromLocal8Bit(debugger.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("SIGSEGV"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName())) << output.toStdString();
    // The crashing function's name resolves because crashBySegmentationFault is kept out of line.
    EXPECT_TRUE(output.contains(QStringLiteral("crashBySegmentationFault"))) << output.toStdString();
}

TEST(MinidumpCapture, AChildKilledDuringAHangIsReportedAsAHang)
{
    QTemporaryDir dir;
    // The session state file that the child's capture writes under its root, which the parent
    // polls while the child is blocked.
    const QString statePath = dir.filePath(CrashMonitor::stateFileName);
    bool sampled = false;
    const int status = runChild("hang", dir.path(), [&](pid_t child) {
        // Wait until the watchdog has sampled the blocked GUI thread.
        const auto deadline = std::chrono::steady_clock::now() + HTTPKit::testHangCeiling;
        // Polls every 50 ms until the state shows a hang in progress with a non-empty sample, and
        // gives up after testHangCeiling; the child is killed either way, and only
        // ASSERT_TRUE(sampled) afterwards tells the two outcomes apart.
        while (!sampled && std::chrono::steady_clock::now() < deadline) {
            const std::optional<PreviousSessionState> state = SessionStateFile::readPrevious(statePath);
            sampled = state && state->hangInProgress && !state->hangSample.empty();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(child, SIGKILL);
    });
    ASSERT_TRUE(sampled);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // SIGKILL cannot be handled, so no dump is written, and the hang classification rests on the
    // state file the watchdog left.
    const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), parentLaunch());
    EXPECT_EQ(analysis.classification(), ExitClassification::hang);
    ASSERT_TRUE(analysis.images);
    const std::optional<skerrow::v1::CrashReport> report = CrashReportBuilder::report(
        analysis, QStringLiteral("event"), QDateTime::currentDateTimeUtc(), QString(), 16'777'216);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind(), skerrow::v1::CRASH_KIND_HANG);
    ASSERT_EQ(report->threads_size(), 1);
    EXPECT_EQ(report->threads(0).name(), "main");
    ASSERT_GT(report->threads(0).frames_size(), 0);
    EXPECT_GE(report->threads(0).frames(0).image_index(), 0) << "the sampled pc lies in a loaded image";
    EXPECT_TRUE(report->context().terminated_by_watchdog());
    EXPECT_GT(report->images_size(), 3);
}

TEST(MinidumpCapture, AChildCallingExitIsReportedAsAnUnexpectedExit)
{
    QTemporaryDir dir;
    const int status = runChild("exit", dir.path());
    // exit(3) ends the process normally, not by a signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), parentLaunch());
    EXPECT_EQ(analysis.classification(), ExitClassification::unexpectedExit);
    const std::optional<skerrow::v1::CrashReport> report = CrashReportBuilder::report(
        analysis, QStringLiteral("event"), QDateTime::currentDateTimeUtc(), QString(), 16'777'216);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind(), skerrow::v1::CRASH_KIND_ABNORMAL_EXIT);
    EXPECT_EQ(report->exception_type(), "exit");
    ASSERT_EQ(report->threads_size(), 1);
    EXPECT_EQ(report->threads(0).name(), "exit");
    EXPECT_GT(report->threads(0).frames_size(), 0);
    // Not just .dmp files: the dump directory must hold no files at all.
    EXPECT_TRUE(QDir(dumpDirectory(dir)).entryList(QDir::Files).isEmpty()) << "exit writes no dump";
}

TEST(MinidumpCapture, ReleaseGivesTheHandlersBack)
{
    // The SIGSEGV action and terminate handler from before any writer exists, to compare against
    // while a writer is alive and after it is gone.
    struct sigaction before { };
    ::sigaction(SIGSEGV, nullptr, &before);
    const std::terminate_handler terminateBefore = std::get_terminate();
    QTemporaryDir dir;
    {
        BreakpadMonitor::Factory factory = MinidumpWriter::factory();
        std::unique_ptr<MinidumpHandler> writer = factory({ dir.path(), QStringLiteral("p"), QStringLiteral("v") });
        ASSERT_TRUE(writer);
        // While the first writer is alive, a second request from the factory answers null.
        EXPECT_FALSE(factory({ dir.path(), QString(), QString() })) << "one writer per process";
        struct sigaction during { };
        ::sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
        // SA_ONSTACK lets the handler run on its alternate stack once the thread's own stack is
        // exhausted, as in the overflow mode.
        EXPECT_EQ(during.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
        EXPECT_NE(std::get_terminate(), terminateBefore);

        // Written on demand, the dump and its config are paired like a crash's.
        const QString id = static_cast<MinidumpWriter&>(*writer).writeNow(SIGTRAP);
        ASSERT_EQ(id.size(), 36);
        const MinidumpStore::Listing listing = MinidumpStore::list(dir.path(), QDateTime::currentDateTimeUtc());
        ASSERT_EQ(listing.dumps.size(), 1u);
        EXPECT_EQ(listing.dumps[0].minidumpID, id);
        EXPECT_TRUE(listing.dumps[0].configURL);
        // An empty strayConfigs list means every config has its dump.
        EXPECT_TRUE(listing.strayConfigs.isEmpty());
    }
    // Leaving the block destroyed the writer, which must have restored both the SIGSEGV action and
    // the terminate handler.
    struct sigaction after { };
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(std::get_terminate(), terminateBefore);
}

} // namespace
} // namespace SkerrowKit
