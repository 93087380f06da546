/*
 * These tests cover the launch-analysis pipeline: parsing minidump config records, listing a dump
 * folder, choosing an exit classification, building a `CrashReport` protobuf, and rotating the
 * previous launch's files. Data moves from files in a temporary folder through
 * `CrashMonitor::analyzePreviousLaunch` into a `LaunchAnalysis`, then through
 * `CrashReportBuilder::report`, and finally `CrashMonitor::discardPrevious` deletes what was used.
 * The helpers `record` and `launchOf` build one matching baseline session and launch, and each
 * table row edits only the fields it tests through a callback. Every test uses its own
 * `QTemporaryDir`, so tests share no files.
 */
#include "CrashMonitor.h"
#include "CrashReportBuilder.h"
#include "ExitClassifier.h"
#include "MinidumpStore.h"
#include "ProtocRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace SkerrowKit {
namespace {

using Values = std::map<QString, QString>;

// Truncates so a rewrite never keeps stale trailing bytes. `ASSERT_TRUE` in a void helper only
// returns from the helper. The failure is still recorded, but the calling test keeps running.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// UTC is fixed so that equality with parsed crash times does not depend on the machine's zone. For
// example, `at(1'700'000'000'000)` is 1,700,000,000 seconds after the epoch.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

// `QFileDevice::setFileTime` works only on an open file, hence the `ReadWrite` open. The store
// falls back on this modification date when a config gives no usable crash time.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Encodes each record as the key, a line feed, the value's byte length in decimal, a line feed,
// the value and a line feed. `{"MinidumpID","E1"}` becomes "MinidumpID\n2\nE1\n". The explicit
// length lets a value hold line feeds.
QByteArray config(const std::vector<std::pair<QByteArray, QByteArray>>& records)
{
    QByteArray data;
    for (const auto& [key, value] : records)
        data += key + '\n' + QByteArray::number(value.size()) + '\n' + value + '\n';
    return data;
}

// Each row expects parse to keep every record before the first damaged one and drop the rest. In
// "length with trailing text", "1x" is rejected, so only a=x survives. A missing final line feed
// after the last value is tolerated. A wrong byte where the line feed should be ("xyb") ends
// parsing.
TEST(MinidumpConfig, ParsingKeepsTheRecordsBeforeTheFirstDamagedOne)
{
    const struct {
        const char* label;
        QByteArray data;
        Values expected;
    } cases[] = {
        { "one record", "MinidumpID\n3\nabc\n", { { "MinidumpID", "abc" } } },
        { "last record without its line feed", "a\n1\nx\nb\n+2\nyz", { { "a", "x" }, { "b", "yz" } } },
        { "negative length", "a\n1\nx\nb\n-1\nyy\n", { { "a", "x" } } },
        { "length not a number", "a\n1\nx\nb\nx\nyy\n", { { "a", "x" } } },
        { "length with trailing text", "a\n1\nx\nb\n1x\nyy\n", { { "a", "x" } } },
        { "length that overflows", "a\n1\nx\nb\n99999999999999999999\nyy\n", { { "a", "x" } } },
        { "value past the end", "a\n1\nx\nb\n5\nyy\n", { { "a", "x" } } },
        { "length line ends the data", "a\n1\nx\nb\n0", { { "a", "x" } } },
        { "empty length line", "a\n\nx\n", {} },
        { "empty key", "\n1\nx\n", {} },
        { "key without a line feed", "abc", {} },
        { "no line feed after the value", "a\n1\nxyb\n1\nz\n", { { "a", "x" } } },
        { "a repeated key keeps its last value", "k\n1\na\nk\n1\nb\n", { { "k", "b" } } },
        { "empty value", "k\n0\n\nj\n1\nv", { { "k", "" }, { "j", "v" } } },
        { "value holding line feeds", "k\n3\na\nb\n", { { "k", "a\nb" } } },
        { "bad UTF-8 is repaired",
            "k\n2\n\xff"
            "a\n",
            { { "k", QStringLiteral(u"\ufffda") } } },
        { "empty data", "", {} },
    };
    // Streaming the label makes a failure name its row.
    for (const auto& c : cases)
        EXPECT_EQ(MinidumpConfig::parse(c.data), c.expected) << c.label;
}

// An existing empty folder and a path that does not exist must both give no dumps and no files.
TEST(MinidumpStore, EmptyOrMissingFolderListsNothing)
{
    QTemporaryDir dir;
    for (const QString& path : { dir.path(), dir.filePath(QStringLiteral("missing")) }) {
        const MinidumpStore::Listing listing = MinidumpStore::list(path, at(1000));
        EXPECT_TRUE(listing.dumps.empty());
        EXPECT_TRUE(listing.files().isEmpty());
    }
}

// The expected order is by crash time, newest first: E1 (1,700,000,000 s from its config), then b2
// and a1 (both 1,650,000,000.5 s, the greater id first), then plain (file date 1,600,000,000 s),
// then badtime (1,500,000,000 s). Configs pair with dumps by their `MinidumpID` record, not by
// file name.
TEST(MinidumpStore, PairsDumpsWithTheirConfigsNewestFirst)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    // An exception with a whole-second crash time, older than the file date.
    writeFile(path("E1.dmp"), "MDMP-e");
    // The file date is later than the config's crash time, so the expected `crashedAt` shows that
    // the config time wins over the date.
    touch(path("E1.dmp"), at(1'800'000'000'000));
    writeFile(path("Config-e"),
        config({ { "MinidumpID", "E1" }, { "BreakpadProcessCrashTime", "1700000000" },
            { "BreakpadServerParameterPrefix_type", "exception" },
            { "BreakpadServerParameterPrefix_exceptionName", "std::runtime_error" },
            { "BreakpadServerParameterPrefix_exceptionReason", "boom" } }));
    // No config: a crash at the file's date.
    writeFile(path("plain.dmp"), "MDMP-plain");
    // No config names "plain", so its crash time can only come from this modification date.
    touch(path("plain.dmp"), at(1'600'000'000'000));
    // A time the config cannot give falls back to the file date too; exception texts only
    // count for exceptions.
    writeFile(path("badtime.dmp"), "");
    // "soon" is not a number, so this date is used. Without a type of "exception", the
    // exceptionName record is dropped and the kind stays crash.
    touch(path("badtime.dmp"), at(1'500'000'000'000));
    writeFile(path("Config-badtime"),
        config({ { "MinidumpID", "badtime" }, { "BreakpadProcessCrashTime", "soon" },
            { "BreakpadServerParameterPrefix_exceptionName", "ignored" } }));
    // Ties on time: the greater identifier first.
    for (const char* id : { "a1", "b2" }) {
        writeFile(path(id) + QStringLiteral(".dmp"), "x");
        // These dumps keep their real file dates. The config time 1650000000.5 keeps its fraction
        // as 500 ms, which the check below on `dumps[1]` expects.
        writeFile(path("Config-") + QLatin1String(id),
            config({ { "MinidumpID", id }, { "BreakpadProcessCrashTime", "1650000000.5" } }));
    }
    // Strays: "Config-b" names no dump, "Config-a" names nothing; the sorted strays come
    // before the orphans.
    writeFile(path("Config-b"), config({ { "MinidumpID", "gone" } }));
    // Neither stray pairs with a dump: "gone" has no .dmp file, and Config-a has no `MinidumpID`
    // record.
    writeFile(path("Config-a"), config({ { "Other", "x" } }));
    // Neither a dump nor a config.
    writeFile(path("UPPER.DMP"), "x");
    writeFile(path("notes.txt"), "x");

    const MinidumpStore::Listing listing = MinidumpStore::list(dir.path(), at(1000));
    std::vector<QString> order;
    for (const CrashDump& dump : listing.dumps)
        order.push_back(dump.minidumpID);
    EXPECT_EQ(order, (std::vector<QString> { "E1", "b2", "a1", "plain", "badtime" }));

    const CrashDump& exception = listing.dumps[0];
    // The fields are the dump path, config path, id, kind, exception name and reason, crash time
    // and byte count. 6 is the length of "MDMP-e", and the crash time comes from the config.
    EXPECT_EQ(exception,
        (CrashDump { path("E1.dmp"), path("Config-e"), "E1", CrashDump::Kind::exception, "std::runtime_error", "boom",
            at(1'700'000'000'000), 6 }));
    EXPECT_EQ(listing.dumps[1].crashedAt, at(1'650'000'000'500));
    // There is no config path. 10 is the length of "MDMP-plain", and the crash time is the file
    // date set above.
    EXPECT_EQ(listing.dumps[3],
        (CrashDump {
            path("plain.dmp"), std::nullopt, "plain", CrashDump::Kind::crash, "", "", at(1'600'000'000'000), 10 }));
    EXPECT_EQ(listing.dumps[4].crashedAt, at(1'500'000'000'000));
    EXPECT_EQ(listing.dumps[4].exceptionName, QString());
    // The expected order puts Config-b before Config-a.
    EXPECT_EQ(listing.strayConfigs, (QStringList { path("Config-b"), path("Config-a") }));
    // Each dump is followed by its config, in dump order, with the strays last. plain adds only
    // its dump.
    EXPECT_EQ(listing.files(),
        (QStringList { path("E1.dmp"), path("Config-e"), path("b2.dmp"), path("Config-b2"), path("a1.dmp"),
            path("Config-a1"), path("plain.dmp"), path("badtime.dmp"), path("Config-badtime"), path("Config-b"),
            path("Config-a") }));
}

// Both configs name d. The expected result keeps Config-2 with its time of 20 s, which is 20,000
// ms. Config-1 then appears in neither the dumps nor `files()`, so it is not counted as a stray.
TEST(MinidumpStore, ALaterConfigForTheSameDumpReplacesTheEarlierOne)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("d.dmp"), "x");
    writeFile(dir.filePath("Config-1"), config({ { "MinidumpID", "d" }, { "BreakpadProcessCrashTime", "10" } }));
    writeFile(dir.filePath("Config-2"), config({ { "MinidumpID", "d" }, { "BreakpadProcessCrashTime", "20" } }));
    const MinidumpStore::Listing listing = MinidumpStore::list(dir.path(), at(0));
    ASSERT_EQ(listing.dumps.size(), 1u);
    EXPECT_EQ(listing.dumps[0].configURL, dir.filePath("Config-2"));
    EXPECT_EQ(listing.dumps[0].crashedAt, at(20'000));
    EXPECT_EQ(listing.files(), (QStringList { dir.filePath("d.dmp"), dir.filePath("Config-2") }));
}

// This baseline matches `launchOf` on app version, build and OS. Unedited, it is a foreground
// session that stamped a heartbeat and did not exit cleanly, which the classifier table expects as
// `abnormalExit`.
PreviousSessionState record(const std::function<void(PreviousSessionState&)>& edit = {})
{
    PreviousSessionState state;
    state.appVersion = "2.4";
    state.build = "45";
    state.osVersion = "6.1";
    state.sessionID = "session-1";
    state.heartbeatWallMs = 1'700'000'000'000;
    state.foreground = true;
    if (edit)
        edit(state);
    return state;
}

// The same versions as `record` mean no update is seen by default. `16ull << 30` is 17,179,869,184
// bytes (16 GiB). The launch time is 100,000 ms after the baseline heartbeat.
LaunchContext launchOf(const std::function<void(LaunchContext&)>& edit = {})
{
    LaunchContext launch { "2.4", "45", "6.1", 16ull << 30, at(1'700'000'100'000), false, false };
    if (edit)
        edit(launch);
    return launch;
}

// The path points nowhere on purpose; the classifier only needs a dump to be present.
CrashDump someDump()
{
    return CrashDump { "/nowhere/x.dmp", std::nullopt, "x", CrashDump::Kind::crash, {}, {}, at(1'700'000'000'000), 0 };
}

// The rows follow the classifier's order of steps, and each checks one precedence. A dump beats
// `cleanExit`, a clean exit with a new build is an app update, a debugger beats a build change,
// and an exit call beats a hang. Background deaths are reclaim only when the launch says so,
// unless background OOM reporting is on.
TEST(ExitClassifier, FirstMatchingStepDecides)
{
    using C = ExitClassification;
    using Edit = std::function<void(PreviousSessionState&)>;
    // One available byte is far below any share of memory. `record` sets no physical memory of its
    // own, and the oom rows expect this to count as pressure.
    const auto pressure = [](PreviousSessionState& s) { s.memoryAvailableBytes = 1; };
    const struct {
        const char* label;
        bool hasPrevious;
        Edit edit;
        std::function<void(LaunchContext&)> launch;
        bool dump;
        ExitClassification expected;
        // The only row expecting foreground true is the foreground OOM row. "foreground death"
        // expects false even though the session was in the foreground.
        bool foreground;
    } cases[] = {
        { "a dump wins over everything", true, [](auto& s) { s.cleanExit = true; }, {}, true, C::crash, false },
        { "a dump without a previous state", false, {}, {}, true, C::crash, false },
        { "no previous state", false, {}, {}, false, C::clean, false },
        { "clean exit", true, [](auto& s) { s.cleanExit = true; }, {}, false, C::clean, false },
        { "clean exit and a new build", true, [](auto& s) { s.cleanExit = true; }, [](auto& l) { l.build = "46"; },
            false, C::appUpdated, false },
        { "never stamped", true, [](auto& s) { s.heartbeatWallMs = 0; }, {}, false, C::clean, false },
        { "never stamped, new version", true, [](auto& s) { s.heartbeatWallMs = 0; },
            [](auto& l) { l.appVersion = "2.5"; }, false, C::appUpdated, false },
        { "debugger before updates", true, [](auto& s) { s.debuggerAttached = true; }, [](auto& l) { l.build = "46"; },
            false, C::ignoredDebugger, false },
        { "app update", true, {}, [](auto& l) { l.build = "46"; }, false, C::appUpdated, false },
        { "system update", true, {}, [](auto& l) { l.osVersion = "6.2"; }, false, C::ignoredOSUpdate, false },
        { "exit beats a hang", true,
            [](auto& s) {
                s.exitCalled = true;
                s.hangInProgress = true;
            },
            {}, false, C::unexpectedExit, false },
        { "hang", true, [](auto& s) { s.hangInProgress = true; }, {}, false, C::hang, false },
        { "foreground death", true, {}, {}, false, C::abnormalExit, false },
        { "foreground death under pressure", true, pressure, {}, false, C::oom, true },
        { "background death, reclaim off, under pressure", true,
            [&](auto& s) {
                pressure(s);
                s.foreground = false;
            },
            {}, false, C::oom, false },
        { "background death, reclaim off", true, [](auto& s) { s.foreground = false; }, {}, false, C::abnormalExit,
            false },
        { "background death is reclaim", true, [](auto& s) { s.foreground = false; },
            [](auto& l) { l.backgroundDeathIsReclaim = true; }, false, C::backgroundReclaim, false },
        { "reclaim under pressure, not reported", true,
            [&](auto& s) {
                pressure(s);
                s.foreground = false;
            },
            [](auto& l) { l.backgroundDeathIsReclaim = true; }, false, C::backgroundReclaim, false },
        { "reclaim under pressure, reported", true,
            [&](auto& s) {
                pressure(s);
                s.foreground = false;
            },
            [](auto& l) {
                l.backgroundDeathIsReclaim = true;
                l.reportBackgroundOOM = true;
            },
            false, C::oom, false },
    };
    // Each row gets a fresh state and launch, so edits never leak between rows.
    for (const auto& c : cases) {
        const std::optional<PreviousSessionState> previous
            = c.hasPrevious ? std::optional(record(c.edit)) : std::nullopt;
        const std::optional<CrashDump> dump = c.dump ? std::optional(someDump()) : std::nullopt;
        const ExitAnalysis analysis = ExitClassifier::analyze(previous, dump, launchOf(c.launch));
        EXPECT_EQ(analysis.classification, c.expected) << c.label;
        EXPECT_EQ(analysis.foreground, c.foreground) << c.label;
        // A crash is expected in the analysis exactly when a dump was passed, even with no
        // previous state.
        EXPECT_EQ(analysis.crash.has_value(), c.dump) << c.label;
    }
    // When app and OS versions both change, both flags are expected together.
    const ExitAnalysis both = ExitClassifier::analyze(record(), std::nullopt, launchOf([](auto& l) {
        l.appVersion = "3";
        l.osVersion = "7";
    }));
    EXPECT_TRUE(both.appUpdated && both.osUpdated);
    // Without a previous state, there is nothing to compare, so the new app version sets no flag.
    const ExitAnalysis none
        = ExitClassifier::analyze(std::nullopt, someDump(), launchOf([](auto& l) { l.appVersion = "3"; }));
    EXPECT_FALSE(none.appUpdated || none.osUpdated) << "no previous state, no update flags";
}

// Two signals are tested. The first is a nonzero warning count with a warning at most 30,000 ms
// before the heartbeat, or any time after it. The second is low available memory against physical
// memory: 800 MiB of 16 GiB counts, 900 MiB does not. A zero count, time or available figure
// disables its signal.
TEST(ExitClassifier, MemoryPressure)
{
    // This equals the heartbeat `record` stamps, so the warning offsets in the rows are measured
    // from it.
    constexpr std::uint64_t heartbeat = 1'700'000'000'000;
    constexpr std::uint64_t MiB = 1024 * 1024;
    const struct {
        const char* label;
        std::uint32_t warnings;
        std::uint64_t warningMs;
        std::uint64_t recordPhysical;
        std::uint64_t available;
        std::uint64_t argumentPhysical;
        bool expected;
    } cases[] = {
        { "warning 30,000 ms before the heartbeat", 1, heartbeat - 30'000, 0, 0, 0, true },
        { "warning 30,001 ms before", 1, heartbeat - 30'001, 0, 0, 0, false },
        { "warning after the heartbeat", 1, heartbeat + 5, 0, 0, 0, true },
        { "warning time without a count", 0, heartbeat, 0, 0, 0, false },
        { "count without a warning time", 2, 0, 0, 0, 0, false },
        { "16 GiB with 800 MiB available", 0, 0, 16 * 1024 * MiB, 800 * MiB, 0, true },
        { "16 GiB with 900 MiB available", 0, 0, 16 * 1024 * MiB, 900 * MiB, 0, false },
        { "the argument stands in for a record without memory", 0, 0, 0, 800 * MiB, 16 * 1024 * MiB, true },
        { "the record's own memory comes first", 0, 0, 1024 * MiB, 800 * MiB, 16 * 1024 * MiB, false },
        { "nothing available recorded", 0, 0, 16 * 1024 * MiB, 0, 0, false },
        { "no memory known", 0, 0, 0, 1, 0, false },
    };
    for (const auto& c : cases) {
        // These overrides are applied on top of the baseline, so the fields left at zero mean "not
        // recorded".
        const PreviousSessionState state = record([&](PreviousSessionState& s) {
            s.memoryWarnings = c.warnings;
            s.lastMemoryWarningWallMs = c.warningMs;
            s.physicalMemoryBytes = c.recordPhysical;
            s.memoryAvailableBytes = c.available;
        });
        // The second argument is used only when the record's own physical memory is zero, as the
        // last rows show.
        EXPECT_EQ(ExitClassifier::memoryPressure(state, c.argumentPhysical), c.expected) << c.label;
    }
}

// The default argument is evaluated on each call, so each use gets a fresh baseline record. Pass
// `std::nullopt` for a launch with no previous state.
LaunchAnalysis analysisOf(ExitClassification classification, std::optional<PreviousSessionState> previous = record())
{
    LaunchAnalysis launch;
    launch.analysis.classification = classification;
    launch.previous = std::move(previous);
    return launch;
}

// Fixes the event id, a report time of 1,700,000,100,000 ms, and a root path. The default limit of
// 16,777,216 bytes is 16 MiB.
std::optional<skerrow::v1::CrashReport> reportOf(const LaunchAnalysis& launch, std::int64_t max = 16'777'216)
{
    return CrashReportBuilder::report(launch, "event-1", at(1'700'000'100'000), "/opt/corvia", max);
}

// The first five classifications must give no report. The rest each map to a kind and an exception
// type, where oom is split by the foreground flag.
TEST(CrashReportBuilder, EachClassificationGivesItsReportOrNone)
{
    using C = ExitClassification;
    const struct {
        ExitClassification classification;
        bool foreground;
        bool reported;
        skerrow::v1::CrashKind kind;
        const char* type;
    } cases[] = {
        { C::clean, false, false, {}, "" },
        { C::ignoredDebugger, false, false, {}, "" },
        { C::ignoredOSUpdate, false, false, {}, "" },
        { C::appUpdated, false, false, {}, "" },
        { C::backgroundReclaim, false, false, {}, "" },
        { C::oom, true, true, skerrow::v1::CRASH_KIND_OOM, "oom.foreground" },
        { C::oom, false, true, skerrow::v1::CRASH_KIND_OOM, "oom.background" },
        { C::hang, false, true, skerrow::v1::CRASH_KIND_HANG, "" },
        { C::unexpectedExit, false, true, skerrow::v1::CRASH_KIND_ABNORMAL_EXIT, "exit" },
        { C::abnormalExit, false, true, skerrow::v1::CRASH_KIND_ABNORMAL_EXIT, "" },
    };
    for (const auto& c : cases) {
        LaunchAnalysis launch = analysisOf(c.classification);
        launch.analysis.foreground = c.foreground;
        const std::optional<skerrow::v1::CrashReport> report = reportOf(launch);
        // `ASSERT` stops before the report is dereferenced. The cast makes the enum print as a
        // number.
        ASSERT_EQ(report.has_value(), c.reported) << int(c.classification);
        if (!report)
            continue;
        EXPECT_EQ(report->kind(), c.kind);
        EXPECT_EQ(report->source(), skerrow::v1::CRASH_SOURCE_EXIT_CLASSIFIER);
        EXPECT_EQ(report->exception_type(), c.type);
        EXPECT_EQ(report->event_id(), "event-1");
        EXPECT_EQ(report->previous_session_id(), "session-1");
        // The time comes from the heartbeat (1,700,000,000,000 ms), not from the report time
        // passed by `reportOf`.
        EXPECT_EQ(report->time().seconds(), 1'700'000'000);
        EXPECT_EQ(report->context().terminated_by_watchdog(), c.classification == C::hang);
        EXPECT_EQ(report->threads_size(), 0) << "no sample recorded";
        EXPECT_EQ(report->images_size(), 0);
    }
}

// The images span 0x1000 to 0x1100 and 0x2000 to 0x2100. So 0x1010 maps to image 0, 0x20ff to
// image 1, and 0x2100 lies one past image 1 and gets -1.
TEST(CrashReportBuilder, SamplesBecomeOneThreadOverTheImageTable)
{
    ImageTable table;
    table.images
        = { { "id-a", 0x1000, 0x100, "/opt/corvia/bin/corvia" }, { "id-b", 0x2000, 0x100, "/usr/lib/libc.so" } };
    const struct {
        ExitClassification classification;
        const char* name;
        bool withTable;
        std::vector<std::int32_t> indexes;
        int images;
    } cases[] = {
        { ExitClassification::hang, "main", true, { 0, 1, -1 }, 2 },
        { ExitClassification::unexpectedExit, "exit", true, { 0, 1, -1 }, 2 },
        { ExitClassification::hang, "main", false, { -1, -1, -1 }, 0 },
    };
    for (const auto& c : cases) {
        // Both samples are set, so the expected thread name shows which one was used: "main" for a
        // hang, "exit" for an unexpected exit.
        LaunchAnalysis launch = analysisOf(c.classification, record([](PreviousSessionState& s) {
            s.hangSample = { 0x1010, 0x20ff, 0x2100 };
            s.exitSample = { 0x1010, 0x20ff, 0x2100 };
        }));
        // With no table, every frame is expected at index -1 and no images are copied.
        if (c.withTable)
            launch.images = table;
        const skerrow::v1::CrashReport report = *reportOf(launch);
        ASSERT_EQ(report.threads_size(), 1);
        const skerrow::v1::Thread& thread = report.threads(0);
        EXPECT_EQ(thread.name(), c.name);
        EXPECT_TRUE(thread.crashed());
        EXPECT_EQ(thread.index(), 0);
        std::vector<std::int32_t> indexes;
        for (const skerrow::v1::StackFrame& frame : thread.frames())
            indexes.push_back(frame.image_index());
        EXPECT_EQ(indexes, c.indexes);
        // The raw address is kept whether or not it resolved to an image.
        EXPECT_EQ(thread.frames(1).address(), 0x20ffu);
        ASSERT_EQ(report.images_size(), c.images);
        if (c.images > 0) {
            // The first image's path lies under the root `reportOf` passes, and it is expected
            // in-app; the second is not.
            EXPECT_TRUE(report.images(0).in_app());
            EXPECT_FALSE(report.images(1).in_app());
        }
    }
}

// The size is read from the file when the report is built. The second too-large row lists 10 bytes
// but carries a file one byte over the limit, and the report gives the real size. With no file,
// the listed 42 is reported, and a negative listed size reports 0.
TEST(CrashReportBuilder, MinidumpIsCarriedUpToTheLimit)
{
    QTemporaryDir dir;
    constexpr std::int64_t limit = 16'777'216;
    const struct {
        const char* label;
        qint64 fileBytes; // -1: no file
        std::int64_t listedBytes;
        bool carried;
        skerrow::v1::MinidumpOmission omission;
        std::uint64_t reportedBytes;
    } cases[] = {
        { "exactly the limit", limit, limit, true, skerrow::v1::MINIDUMP_OMISSION_UNSPECIFIED, 0 },
        { "one byte more", limit + 1, limit + 1, false, skerrow::v1::MINIDUMP_OMISSION_TOO_LARGE, limit + 1 },
        { "grown past the limit since listed", limit + 1, 10, false, skerrow::v1::MINIDUMP_OMISSION_TOO_LARGE,
            limit + 1 },
        { "empty", 0, 0, false, skerrow::v1::MINIDUMP_OMISSION_EMPTY, 0 },
        { "unreadable", -1, 42, false, skerrow::v1::MINIDUMP_OMISSION_UNREADABLE, 42 },
        { "negative size", -1, -5, false, skerrow::v1::MINIDUMP_OMISSION_UNREADABLE, 0 },
    };
    for (const auto& c : cases) {
        CrashDump dump = someDump();
        dump.url = dir.filePath(QStringLiteral("dump.dmp"));
        // Clears the previous row's file, so the no-file rows really have none.
        QFile::remove(dump.url);
        if (c.fileBytes >= 0) {
            QFile file(dump.url);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // `resize` makes a zero-filled file of exactly the row's size without writing the
            // bytes.
            ASSERT_TRUE(file.resize(c.fileBytes));
        }
        dump.byteCount = c.listedBytes;
        LaunchAnalysis launch = analysisOf(ExitClassification::crash);
        launch.analysis.crash = dump;
        // The analysis and the launch carry the same dump, as `analyzePreviousLaunch` is expected
        // to produce.
        launch.crash = dump;
        const skerrow::v1::CrashReport report = *reportOf(launch, limit);
        EXPECT_EQ(report.kind(), skerrow::v1::CRASH_KIND_CRASH) << c.label;
        EXPECT_EQ(report.source(), skerrow::v1::CRASH_SOURCE_HANDLER) << c.label;
        EXPECT_EQ(report.has_minidump(), c.carried) << c.label;
        if (c.carried)
            EXPECT_EQ(qint64(report.minidump().size()), c.fileBytes) << c.label;
        EXPECT_EQ(report.minidump_omitted(), c.omission) << c.label;
        EXPECT_EQ(report.minidump_bytes(), c.reportedBytes) << c.label;
    }
}

// The crash time of 1,700,000,050,250 ms splits into 1,700,000,050 seconds and 250,000,000 nanos.
// A breadcrumb at 1,700,000,050,000 ms is 250 ms before it, and one after the crash time counts as
// 0.
TEST(CrashReportBuilder, ExceptionDumpCarriesItsTextsAndTime)
{
    QTemporaryDir dir;
    CrashDump dump { dir.filePath("e.dmp"), std::nullopt, "e", CrashDump::Kind::exception, "std::logic_error",
        "bad state", at(1'700'000'050'250), 4 };
    writeFile(dump.url, "MDMP");
    // With no previous state, the report must have an empty session id and no context.
    LaunchAnalysis launch = analysisOf(ExitClassification::crash, std::nullopt);
    launch.analysis.crash = dump;
    launch.crash = dump;
    launch.breadcrumbs = { { 1'700'000'050'000, "ui.open", "Library" }, { 1'700'000'060'000, "later", "" } };
    const skerrow::v1::CrashReport report = *reportOf(launch);
    EXPECT_EQ(report.kind(), skerrow::v1::CRASH_KIND_EXCEPTION);
    EXPECT_EQ(report.exception_type(), "std::logic_error");
    EXPECT_EQ(report.exception_message(), "bad state");
    EXPECT_EQ(report.time().seconds(), 1'700'000'050);
    EXPECT_EQ(report.time().nanos(), 250'000'000);
    EXPECT_EQ(report.minidump(), "MDMP");
    EXPECT_EQ(report.previous_session_id(), "");
    EXPECT_FALSE(report.has_context()) << "no previous state, no context";
    ASSERT_EQ(report.breadcrumbs_size(), 2);
    EXPECT_EQ(report.breadcrumbs(0).ms_before(), 250);
    EXPECT_EQ(report.breadcrumbs(0).screen(), "Library");
    EXPECT_EQ(report.breadcrumbs(1).ms_before(), 0) << "a breadcrumb after the report time";

    // protoc, which knows nothing of our code, reads the same bytes.
    const QByteArray text = runProtoc(QStringLiteral("decode"), QStringLiteral("skerrow.v1.CrashReport"),
        QStringLiteral("skerrow/v1/crash.proto"), QByteArray::fromStdString(report.SerializeAsString()));
    // `protoc` decodes the serialized bytes on its own, so these checks confirm the wire format
    // independently of the generated classes.
    EXPECT_TRUE(text.contains("kind: CRASH_KIND_EXCEPTION")) << text.toStdString();
    EXPECT_TRUE(text.contains("exception_type: \"std::logic_error\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("minidump: \"MDMP\"")) << text.toStdString();
}

// Uptime is 65,000 − 5,000 = 60,000 ms. The last warning is 1,500 ms before the heartbeat. Time
// since the heartbeat is 1,700,000,100,000 − 1,700,000,000,000 = 100,000 ms. Thermal state 2 is
// expected as "serious", and the battery level of −1 passes through unchanged.
TEST(CrashReportBuilder, ContextOfThePreviousSession)
{
    const PreviousSessionState previous = record([](PreviousSessionState& s) {
        s.lastScreen = "Editor";
        s.launchUptimeMs = 5'000;
        s.heartbeatUptimeMs = 65'000;
        s.memoryAvailableBytes = 123;
        s.memoryFootprintBytes = 456;
        s.memoryWarnings = 2;
        s.lastMemoryWarningWallMs = s.heartbeatWallMs - 1'500;
        s.thermalState = 2;
        s.batteryLevel = -1.0f;
        s.hangDurationMs = 3'000;
        s.debuggerAttached = true;
    });
    ExitAnalysis analysis;
    analysis.classification = ExitClassification::hang;
    analysis.osUpdated = true;
    const skerrow::v1::CrashContext context = CrashReportBuilder::context(previous, analysis, at(1'700'000'100'000));
    EXPECT_EQ(context.last_screen(), "Editor");
    EXPECT_TRUE(context.foreground());
    EXPECT_EQ(context.uptime_ms(), 60'000);
    EXPECT_EQ(context.memory_available_bytes(), 123);
    EXPECT_EQ(context.memory_footprint_bytes(), 456);
    EXPECT_EQ(context.memory_warnings(), 2);
    EXPECT_EQ(context.last_memory_warning_ms_before_exit(), 1'500);
    EXPECT_EQ(context.thermal_state(), "serious");
    EXPECT_EQ(context.battery_level(), -1.0);
    EXPECT_TRUE(context.terminated_by_watchdog());
    EXPECT_EQ(context.hang_duration_ms(), 3'000);
    EXPECT_TRUE(context.os_version_changed());
    EXPECT_FALSE(context.app_version_changed());
    EXPECT_TRUE(context.debugger_attached());
    EXPECT_EQ(context.ms_since_last_heartbeat(), 100'000);

    const struct {
        const char* label;
        std::function<void(PreviousSessionState&)> edit;
        std::function<void(const skerrow::v1::CrashContext&)> check;
    } edges[] = {
        { "thermal 7", [](auto& s) { s.thermalState = 7; },
            [](const auto& c) { EXPECT_EQ(c.thermal_state(), "unknown"); } },
        { "thermal -1", [](auto& s) { s.thermalState = -1; },
            [](const auto& c) { EXPECT_EQ(c.thermal_state(), "unknown"); } },
        { "thermal 0", [](auto& s) { s.thermalState = 0; },
            [](const auto& c) { EXPECT_EQ(c.thermal_state(), "nominal"); } },
        { "heartbeat uptime before launch", [](auto& s) { s.heartbeatUptimeMs = 1; },
            [](const auto& c) { EXPECT_EQ(c.uptime_ms(), 0); } },
        { "no warning", [](auto& s) { s.lastMemoryWarningWallMs = 0; },
            [](const auto& c) { EXPECT_EQ(c.last_memory_warning_ms_before_exit(), -1); } },
        { "warning after the heartbeat", [](auto& s) { s.lastMemoryWarningWallMs = s.heartbeatWallMs + 1; },
            [](const auto& c) { EXPECT_EQ(c.last_memory_warning_ms_before_exit(), -1); } },
        { "heartbeat after now", [](auto& s) { s.heartbeatWallMs = 1'800'000'000'000; },
            [](const auto& c) { EXPECT_EQ(c.ms_since_last_heartbeat(), 0); } },
        { "damaged counters saturate",
            [](auto& s) {
                s.memoryWarnings = std::numeric_limits<std::uint32_t>::max();
                s.memoryFootprintBytes = std::numeric_limits<std::uint64_t>::max();
                // 2^63 is one past the largest `int64`, so it must saturate rather than wrap
                // negative.
                s.hangDurationMs = std::uint64_t(1) << 63;
                s.heartbeatUptimeMs = std::numeric_limits<std::uint64_t>::max();
                // With a launch uptime of 0, the uptime difference equals the `uint64` maximum and
                // must saturate to the `int64` maximum.
                s.launchUptimeMs = 0;
            },
            [](const auto& c) {
                constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
                EXPECT_EQ(c.memory_warnings(), std::numeric_limits<std::int32_t>::max());
                EXPECT_EQ(c.memory_footprint_bytes(), most);
                EXPECT_EQ(c.hang_duration_ms(), most);
                EXPECT_EQ(c.uptime_ms(), most);
            } },
    };
    // `SCOPED_TRACE` tags every failure inside `check` with the row label.
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.label);
        PreviousSessionState changed = previous;
        edge.edit(changed);
        edge.check(CrashReportBuilder::context(changed, analysis, at(1'700'000'100'000)));
    }
    // A report built from a record far in the future still succeeds.
    LaunchAnalysis damaged = analysisOf(ExitClassification::abnormalExit,
        record([](PreviousSessionState& s) { s.heartbeatWallMs = std::numeric_limits<std::uint64_t>::max(); }));
    damaged.breadcrumbs = { { 5, "b", "" } };
    const skerrow::v1::CrashReport report = *reportOf(damaged);
    EXPECT_EQ(report.breadcrumbs(0).ms_before(), 0) << "a report time that does not fit counts as 0";
}

// This goes through the real classifier rather than `analysisOf`. A clean exit followed by a new
// build must classify as an app update and produce no report.
TEST(CrashReportBuilder, CleanExitWithANewBuildIsNotReported)
{
    const std::optional<PreviousSessionState> previous = record([](PreviousSessionState& s) { s.cleanExit = true; });
    LaunchAnalysis launch;
    launch.previous = previous;
    launch.analysis = ExitClassifier::analyze(previous, std::nullopt, launchOf([](auto& l) { l.build = "46"; }));
    EXPECT_EQ(launch.analysis.classification, ExitClassification::appUpdated);
    EXPECT_FALSE(reportOf(launch).has_value());
}

// Builds the state-file bytes in a zeroed buffer of the file's size. The versions match
// `launchOf`, so no update step fires, and `edit` runs last so a test can override any field.
QByteArray stateBytes(const std::function<void(swc_state&)>& edit)
{
    QByteArray data(SWC_STATE_FILE_SIZE, '\0');
    auto* state = reinterpret_cast<swc_state*>(data.data());
    swc_state_init(state);
    swc_state_set_text(state, SWC_SLOT_APP_VERSION, "2.4");
    swc_state_set_text(state, SWC_SLOT_BUILD, "45");
    swc_state_set_text(state, SWC_SLOT_OS_VERSION, "6.1");
    swc_state_set_text(state, SWC_SLOT_SESSION_ID, "session-9");
    state->heartbeat_wall_ms = 1'700'000'000'000;
    edit(*state);
    return data;
}

TEST(PreviousLaunch, RotatesTheFilesAndReportsTheNewestDump)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // A hang is recorded, but a dump is also present, and a dump wins the classification.
    writeFile(root.filePath(CrashMonitor::stateFileName), stateBytes([](swc_state& s) { s.hang_in_progress = 1; }));
    // A ring file and an image table from an earlier launch; only the table has a newer one.
    writeFile(root.filePath(CrashMonitor::previousBreadcrumbsFileName), "old ring");
    writeFile(root.filePath(CrashMonitor::previousImagesFileName), "old table");
    QByteArray table(16, '\0');
    // A 16-byte table: five header bytes followed by zeros. It replaces the older table, and the
    // result is expected to equal an empty `ImageTable`.
    std::memcpy(table.data(), "SWIM\x01", 5);
    writeFile(root.filePath(CrashMonitor::imagesFileName), table);
    ASSERT_TRUE(root.mkpath(QStringLiteral("crash/dumps")));
    const QString dumps = root.filePath(QStringLiteral("crash/dumps"));
    writeFile(dumps + "/old.dmp", "old");
    writeFile(dumps + "/Config-old", config({ { "MinidumpID", "old" }, { "BreakpadProcessCrashTime", "100" } }));
    writeFile(dumps + "/new.dmp", "new");
    // Config crash times of 100 s and 200 s make "new" the newest dump, so it is the one reported.
    writeFile(dumps + "/Config-new", config({ { "MinidumpID", "new" }, { "BreakpadProcessCrashTime", "200" } }));

    const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), launchOf());
    EXPECT_EQ(analysis.classification(), ExitClassification::crash);
    ASSERT_TRUE(analysis.crash);
    EXPECT_EQ(analysis.crash->minidumpID, "new");
    EXPECT_EQ(analysis.analysis.crash, analysis.crash);
    ASSERT_TRUE(analysis.previous);
    EXPECT_TRUE(analysis.previous->hangInProgress);
    EXPECT_EQ(analysis.previousSessionID(), QStringLiteral("session-9"));
    EXPECT_EQ(analysis.images, ImageTable {});
    // There is no current ring to rotate in, and the older previous ring file is not read as a
    // ring.
    EXPECT_TRUE(analysis.breadcrumbs.empty()) << "the older ring stays and is not a ring";
    EXPECT_EQ(analysis.dumpFiles,
        (QStringList { dumps + "/new.dmp", dumps + "/Config-new", dumps + "/old.dmp", dumps + "/Config-old" }));
    EXPECT_FALSE(QFile::exists(root.filePath(CrashMonitor::stateFileName)));
    // Analysis moves the current state and image files away, so they no longer exist under their
    // current names.
    EXPECT_FALSE(QFile::exists(root.filePath(CrashMonitor::imagesFileName)));

    const skerrow::v1::CrashReport report
        = *CrashReportBuilder::report(analysis, "id", at(1'700'000'100'000), QString(), 16'777'216);
    EXPECT_EQ(report.minidump(), "new");
    EXPECT_EQ(report.previous_session_id(), "session-9");

    // After discarding, the dump folder and the previous state and breadcrumb files must all be
    // gone.
    CrashMonitor::discardPrevious(dir.path(), analysis);
    EXPECT_TRUE(QDir(dumps).isEmpty());
    EXPECT_FALSE(QFile::exists(root.filePath(CrashMonitor::previousStateFileName)));
    EXPECT_FALSE(QFile::exists(root.filePath(CrashMonitor::previousBreadcrumbsFileName)));

    // Nothing left: the next launch ended cleanly as far as anyone knows.
    const LaunchAnalysis next = CrashMonitor::analyzePreviousLaunch(dir.path(), launchOf());
    EXPECT_EQ(next.classification(), ExitClassification::clean);
    EXPECT_FALSE(next.previous);
    EXPECT_TRUE(next.dumpFiles.isEmpty());
}

TEST(PreviousLaunch, DamagedPreviousFilesGiveLessInformation)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // A state with version 2 must be rejected entirely, leaving no previous state and a clean
    // classification.
    writeFile(root.filePath(CrashMonitor::stateFileName), stateBytes([](swc_state& s) { s.version = 2; }));
    // Three bytes are too short for a table, so no images are expected. A breadcrumb file of
    // 13,623 bytes of 'x' must give no breadcrumbs.
    writeFile(root.filePath(CrashMonitor::imagesFileName), "SWI");
    writeFile(root.filePath(CrashMonitor::breadcrumbsFileName), QByteArray(13'623, 'x'));
    const LaunchAnalysis analysis = CrashMonitor::analyzePreviousLaunch(dir.path(), launchOf());
    EXPECT_EQ(analysis.classification(), ExitClassification::clean);
    EXPECT_FALSE(analysis.previous);
    EXPECT_FALSE(analysis.images);
    EXPECT_TRUE(analysis.breadcrumbs.empty());
    // Analysis is expected to create the dump folder even when it finds nothing.
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("crash/dumps"))).isDir());
}

} // namespace
} // namespace SkerrowKit
