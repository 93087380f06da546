/*
 * Tests the Qt-side layer over the crash core: readers for the previous session's state file,
 * breadcrumb file and image table, memory figures, mapping errors, and the CrashMonitor that
 * creates, maps and installs the crash files. Test data is built with the same C structures and
 * init functions the core uses, written to temporary files and read back. One test starts this
 * executable again as a child running a disabled test, kills it with SIGKILL, and checks the files
 * it left both with an external python reader and with the library's own readers. The Breakpad
 * factory is a process-wide setting, so MinidumpWriterCount restores it afterwards.
 */
#include "BreadcrumbRing.h"
#include "BreakpadMonitor.h"
#include "CrashCaptureFactory.h"
#include "CrashMonitor.h"
#include "DiagnosticsFiles.h"
#include "HTTPTestServer.h"
#include "ImageTable.h"
#include "MappedFile.h"
#include "MemoryStats.h"
#include "SessionStateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <signal.h>
#include <thread>

namespace SkerrowKit {
namespace {

// Raw bytes of a structure, laid out as the mapped files hold them.
QByteArray bytesOf(const void* data, std::size_t size)
{
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

// Truncates, so a shorter case written to the same path leaves nothing of a longer earlier one.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QByteArray stateFileBytes(const std::function<void(swc_state&)>& edit = {})
{
    auto record = std::make_unique<swc_state>();
    swc_state_init(record.get());
    swc_state_set_text(record.get(), SWC_SLOT_APP_VERSION, "2.4");
    record->hang_sample_count = 300; // a count beyond the array is cut, never read past it
    if (edit)
        edit(*record);
    QByteArray data = bytesOf(record.get(), sizeof *record);
    // Pads with zeros to the full state file size, 65536 bytes as the monitor test checks, since
    // the record is smaller than the file.
    data.append(QByteArray(SWC_STATE_FILE_SIZE - data.size(), '\0'));
    return data;
}

TEST(CrashFiles, PreviousStateIsReadOnlyFromWholeVersionOneRecords)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool readable;
    };
    // The record alone is 4640 bytes and still readable; one byte fewer is refused, as are version
    // 2 and a magic cut short by a NUL.
    const Case cases[] = {
        { "whole file", stateFileBytes(), true },
        { "record only", stateFileBytes().left(4640), true },
        { "one byte short", stateFileBytes().left(4639), false },
        { "version 2", stateFileBytes([](swc_state& r) { r.version = 2; }), false },
        { "magic cut by a NUL", stateFileBytes([](swc_state& r) { r.magic[2] = '\0'; }), false },
        { "empty", QByteArray(), false },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("state.previous"));
        writeFile(path, c.data);
        const std::optional<PreviousSessionState> state = SessionStateFile::readPrevious(path);
        ASSERT_EQ(state.has_value(), c.readable);
        if (state) {
            EXPECT_EQ(state->appVersion, QStringLiteral("2.4"));
            // The stored count of 300 is read back as 256, the array's length.
            EXPECT_EQ(state->hangSample.size(), 256u);
        }
    }
    // An absent file gives no state rather than an error.
    EXPECT_FALSE(SessionStateFile::readPrevious(dir.filePath(QStringLiteral("missing"))).has_value());
}

TEST(CrashFiles, TextSlotsAreDecodedUpToTheirNulWithBadUtf8Repaired)
{
    swc_state record;
    swc_state_init(&record);
    std::memset(record.last_screen, 'a', SWC_TEXT_BYTES); // no NUL at all: all 64 bytes
    // Four bytes: 0xFF, 0xFE, '7' and the literal's terminating NUL.
    std::memcpy(record.build,
        "\xff\xfe"
        "7",
        4);
    const PreviousSessionState state(record);
    EXPECT_EQ(state.lastScreen, QString(64, QLatin1Char('a')));
    // Each invalid byte becomes its own replacement character, and decoding stops at the NUL.
    EXPECT_EQ(state.build, QStringLiteral("\uFFFD\uFFFD7"));
}

TEST(CrashFiles, BreadcrumbFileIsReadWhateverItsVersionUnlessDamaged)
{
    auto ring = std::make_unique<swc_breadcrumb_ring>();
    swc_ring_init(ring.get());
    swc_ring_append(ring.get(), 10, "open", "Library");
    swc_ring_append(ring.get(), 20, "edit", "Editor");
    const QByteArray good = bytesOf(ring.get(), sizeof *ring);
    const std::vector<Breadcrumb> both { { 10, QStringLiteral("open"), QStringLiteral("Library") },
        { 20, QStringLiteral("edit"), QStringLiteral("Editor") } };

    // Copies the ring, lets one field be spoiled, and returns the copy's bytes.
    auto edited = [&](auto edit) {
        swc_breadcrumb_ring copy = *ring;
        edit(copy);
        return bytesOf(&copy, sizeof copy);
    };
    struct Case {
        const char* name;
        QByteArray data;
        std::vector<Breadcrumb> expected;
    };
    // Only the version is ignored; a capacity of 0, a wrong magic, or a file one byte short of
    // 13624 gives no entries.
    const Case cases[] = {
        { "as written", good, both },
        { "version 9", edited([](swc_breadcrumb_ring& r) { r.version = 9; }), both },
        { "capacity 0", edited([](swc_breadcrumb_ring& r) { r.capacity = 0; }), {} },
        { "wrong magic", edited([](swc_breadcrumb_ring& r) { r.magic[0] = 'X'; }), {} },
        { "short", good.left(13623), {} },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("breadcrumbs.previous"));
        writeFile(path, c.data);
        EXPECT_EQ(BreadcrumbRing::read(path), c.expected);
    }
}

// Header count and number of records are separate so a table can claim more or fewer than it
// holds; record i gets base 0x1000 * (i + 1), so record 1 sits at 0x2000.
QByteArray imageTable(std::uint32_t headerCount, std::uint32_t records, std::uint32_t version = 1)
{
    swc_image_header header {};
    std::memcpy(header.magic, "SWIM", 4);
    header.version = version;
    header.count = headerCount;
    QByteArray data = bytesOf(&header, sizeof header);
    for (std::uint32_t i = 0; i < records; ++i) {
        swc_image_record record {};
        for (int b = 0; b < 16; ++b)
            record.identifier[b] = std::uint8_t(0xA0 + b);
        record.text_base = 0x1000 * (i + 1);
        record.text_size = 0x10;
        const QByteArray path = QStringLiteral("/opt/corvia/lib/lib%1.so").arg(i).toUtf8();
        std::memcpy(record.path, path.constData(), std::size_t(path.size()));
        data.append(bytesOf(&record, sizeof record));
    }
    return data;
}

TEST(CrashFiles, ImageTableReadsOnlyWholeRecordsTheHeaderClaims)
{
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<std::size_t> images;
    };
    // The parser takes the smaller of the claim and the whole records present, so a record cut by
    // one byte is dropped; less than a 16-byte header, or version 2, gives no table at all.
    const Case cases[] = {
        { "claims 10, holds 3", imageTable(10, 3), 3 },
        { "holds 4, claims 2", imageTable(2, 4), 2 },
        { "a cut record", imageTable(3, 3).chopped(1), 2 },
        { "header only", imageTable(0, 0), 0 },
        { "15 bytes", imageTable(0, 0).left(15), std::nullopt },
        { "version 2", imageTable(1, 1, 2), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImageTable> table = ImageTable::parse(c.data);
        ASSERT_EQ(table.has_value(), c.images.has_value());
        if (table) {
            EXPECT_EQ(table->images.size(), *c.images);
        }
    }
    // The 16 identifier bytes come out in UUID form, 8-4-4-4-12 hex digits.
    const LoadedImage first = ImageTable::parse(imageTable(1, 1))->images.at(0);
    EXPECT_EQ(first,
        (LoadedImage { QStringLiteral("a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf"), 0x1000, 0x10,
            QStringLiteral("/opt/corvia/lib/lib0.so") }));
}

TEST(CrashFiles, ImageTableWireFormMarksTheApplicationsOwnImages)
{
    const ImageTable table = *ImageTable::parse(imageTable(2, 2));
    // An image is in the app only when its path lies under the given bundle folder; an empty
    // bundle marks none.
    for (const auto& [bundle, inApp] : std::vector<std::pair<QString, bool>> {
             { QString(), false }, { QStringLiteral("/opt/corvia"), true }, { QStringLiteral("/usr"), false } }) {
        SCOPED_TRACE(bundle.toStdString());
        const std::vector<skerrow::v1::BinaryImage> images = table.proto(bundle);
        ASSERT_EQ(images.size(), 2u);
        for (const skerrow::v1::BinaryImage& image : images)
            EXPECT_EQ(image.in_app(), inApp);
    }
    const skerrow::v1::BinaryImage image = table.proto(QString()).at(1);
    // The name is the last component of the path.
    EXPECT_EQ(image.name(), "lib1.so");
    EXPECT_EQ(image.path(), "/opt/corvia/lib/lib1.so");
    EXPECT_EQ(image.arch(), "x86_64");
    EXPECT_EQ(image.base_address(), 0x2000u);
}

TEST(CrashFiles, MemoryFigures)
{
    struct Case {
        std::uint64_t physical;
        std::optional<std::int32_t> level;
        std::uint64_t expected;
    };
    // availableBytes divides by 100 before multiplying: 16'000'000'123 / 100 = 160'000'001, times
    // 100 gives 16'000'000'100. A level above 100 counts as 100; a negative or absent level gives
    // 0.
    const Case cases[] = {
        { 16'000'000'123, 150, 16'000'000'100 },
        { 16'000'000'123, 100, 16'000'000'100 },
        { 1'000, 25, 250 },
        { 1'000, -1, 0 },
        { 1'000, std::nullopt, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryStats::availableBytes(c.physical, c.level), c.expected);

    // The level is MemAvailable as a percentage of MemTotal: 2000 of 8000 kB gives 25. A zero
    // total or no MemAvailable line gives no level.
    EXPECT_EQ(MemoryStats::level("MemTotal:       8000 kB\nMemFree:  1 kB\nMemAvailable:   2000 kB\n"), 25);
    EXPECT_EQ(MemoryStats::level("MemTotal: 0 kB\nMemAvailable: 5 kB\n"), std::nullopt);
    EXPECT_EQ(MemoryStats::level("MemTotal: 100 kB\n"), std::nullopt);
    // The footprint is VmRSS plus VmSwap in kB times 1024: (100 + 20) * 1024; with neither line it
    // is 0.
    EXPECT_EQ(MemoryStats::footprintBytes("Name:\tx\nVmRSS:\t   100 kB\nVmSwap:\t  20 kB\n"), 120u * 1024);
    EXPECT_EQ(MemoryStats::footprintBytes("Name:\tx\n"), 0u);
    // Without arguments both read the running system, so each must be above zero.
    EXPECT_GT(MemoryStats::footprintBytes(), 0u);
    EXPECT_GT(MemoryStats::availableBytes(), 0u);
}

TEST(CrashFiles, MappingFailuresCarryTheStepAndErrno)
{
    QTemporaryDir dir;
    struct Case {
        QString path;
        MappedFile::MappedFileError::Step step;
        int code;
    };
    // A parent folder that does not exist fails at the open step with ENOENT; a folder given as
    // the path fails at the same step with EISDIR.
    const Case cases[] = {
        { dir.filePath(QStringLiteral("missing/state.swstate")), MappedFile::MappedFileError::Step::open, ENOENT },
        { dir.path(), MappedFile::MappedFileError::Step::open, EISDIR },
    };
    for (const Case& c : cases) {
        try {
            MappedFile::map<swc_state>(c.path);
            ADD_FAILURE() << "mapped " << c.path.toStdString();
        } catch (const MappedFile::MappedFileError& error) {
            EXPECT_EQ(error.step, c.step);
            EXPECT_EQ(error.code, c.code);
        }
    }
}

// Counts the minidump writers made, and restores "no writer" when the test ends.
struct MinidumpWriterCount {
    // Raised by each factory call, that is, by each minidump writer made.
    int made = 0;
    MinidumpWriterCount()
    {
        BreakpadMonitor::setFactory([this](const MinidumpSettings&) {
            ++made;
            // A default handler is enough; only the count is checked.
            return std::make_unique<MinidumpHandler>();
        });
    }
    ~MinidumpWriterCount()
    {
        // Release stops the running writer; clearing the factory then leaves later tests with no
        // writer at all.
        BreakpadMonitor::release();
        BreakpadMonitor::setFactory(nullptr);
    }
};

TEST(CrashFiles, MonitorStartsEmptyAndInstallsOnce)
{
    QTemporaryDir dir;
    // What a previous session left must not leak into the new record.
    writeFile(dir.filePath(CrashMonitor::stateFileName), stateFileBytes([](swc_state& r) { r.clean_exit = 1; }));
    {
        MinidumpWriterCount writers;
        CrashMonitor monitor(dir.path(), QStringLiteral("corvia"), QStringLiteral("2.4 (45)"));
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("crash/dumps"))).isDir());
        // The state file is the full 65536 bytes and the breadcrumb file 13624, whatever the
        // previous file held.
        EXPECT_EQ(QFileInfo(dir.filePath(CrashMonitor::stateFileName)).size(), 65536);
        EXPECT_EQ(QFileInfo(dir.filePath(CrashMonitor::breadcrumbsFileName)).size(), 13624);
        EXPECT_FALSE(monitor.state().snapshot().cleanExit);
        // Neither the old clean_exit nor its app version is carried over.
        EXPECT_EQ(monitor.state().snapshot().appVersion, QString());

        EXPECT_EQ(monitor.installHandlers(), 0);
        EXPECT_TRUE(monitor.installed());
        EXPECT_TRUE(QFile::exists(dir.filePath(CrashMonitor::imagesFileName)));
        // A second installHandlers succeeds without making another writer.
        EXPECT_EQ(monitor.installHandlers(), 0);
        EXPECT_EQ(writers.made, 1);
        // A second start of the process-wide writer keeps the one it has.
        EXPECT_TRUE(BreakpadMonitor::start(monitor.dumpDirectory(), monitor.product(), monitor.version()));
        EXPECT_EQ(writers.made, 1);
        monitor.uninstall();
        EXPECT_FALSE(monitor.installed());
        EXPECT_FALSE(BreakpadMonitor::running());
        // Uninstalling the monitor also takes the core down.
        EXPECT_EQ(swc_installed(), 0);
    }
    // Without a minidump writer the mapped files are all there is: never "installed".
    CrashMonitor monitor(dir.path(), QStringLiteral("corvia"), QStringLiteral("2.4 (45)"));
    EXPECT_EQ(monitor.installHandlers(), 0);
    EXPECT_FALSE(monitor.installed());
    // The core is installed although the monitor reports itself not installed.
    EXPECT_EQ(swc_installed(), 1);
    monitor.uninstall();

    writeFile(dir.filePath(QStringLiteral("blocked")), "file");
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A regular file where the root folder should be makes construction throw FileError.
    EXPECT_THROW(CrashMonitor(blocked, QString(), QString()), DiagnosticsFiles::FileError);
}

TEST(CrashFiles, DiscardPreviousRemovesRotatedFilesAndDumps)
{
    QTemporaryDir dir;
    const QStringList names { CrashMonitor::previousStateFileName, CrashMonitor::previousBreadcrumbsFileName,
        CrashMonitor::previousImagesFileName, QStringLiteral("a.dmp"), QStringLiteral("keep.txt") };
    for (const QString& name : names)
        writeFile(dir.filePath(name), "x");
    LaunchAnalysis analysis;
    analysis.dumpFiles = { dir.filePath(QStringLiteral("a.dmp")), dir.filePath("none.dmp") };
    // A listed dump that does not exist, such as none.dmp, does not stop the rest; a file that is
    // neither rotated nor listed, such as keep.txt, stays.
    CrashMonitor::discardPrevious(dir.path(), analysis);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("keep.txt") });
}

// Started in a child process by the test below (never on its own): maps the crash files under
// the given folder, writes known values and waits to be killed.
TEST(CrashFilesChild, DISABLED_WritesKnownValuesUntilKilled)
{
    // The folder comes from the parent test; run on its own, the variable is empty and the test
    // stops here.
    const QString root = qEnvironmentVariable("SKERROW_CRASH_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    CrashCaptureMonitor capture(
        std::make_unique<CrashMonitor>(root, QStringLiteral("corvia"), QStringLiteral("2.4 (45)")));
    capture.writeLaunchState(
        { QStringLiteral("2.4"), QStringLiteral("45"), QStringLiteral("6.1.0"), QStringLiteral("session-1"),
            QStringLiteral("install-1"), QStringLiteral("Library"), 1'700'000'000'123, 55'000, 17'179'869'184, true });
    capture.installHandlers();
    // Replaces session-1, so the parent expects session-2.
    capture.setSessionID(QStringLiteral("session-2"));
    capture.monitor().state().withRecord([](swc_state& record) {
        record.memory_warnings = 3;
        record.thermal_state = -2;
        record.hang_in_progress = 1;
        record.hang_started_uptime_ms = 56'000;
        const std::uint64_t sample[] = { 0x1111, 0x2222, 0x3333 };
        swc_state_set_hang_sample(&record, sample, 3);
    });
    // 102 appends into 100 places: steps 0 and 1 are overwritten, next becomes 2, the oldest entry
    // is step 2, and the last 70-character screen is kept as 63.
    for (int i = 0; i < 102; ++i)
        capture.appendBreadcrumb({ std::uint64_t(1'700'000'000'000 + i), QStringLiteral("step %1").arg(i),
            i == 101 ? QString(70, QLatin1Char('s')) : QStringLiteral("Editor") });
    // No flush: the stores alone must reach the files.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Sleeps far longer than the parent waits, so the parent's kill is what ends it.
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(CrashFiles, KilledWriterLeavesFilesThatAnIndependentReaderUnderstands)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKERROW_CRASH_CHILD_ROOT"), dir.path());
    child.setProcessEnvironment(environment);
    // Runs this same test binary, selecting only the disabled child test.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=CrashFilesChild.DISABLED_WritesKnownValuesUntilKilled") });
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Reads until ready appears or no output arrives within the ceiling.
    while (!output.contains("ready\n") && child.waitForReadyRead(HTTPKit::testHangCeilingMilliseconds))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QProcess reader;
    // An external python reader, at the path SKERROW_CRASH_READER names, parses the folder and
    // prints JSON with state, ring and images objects.
    reader.start(QStringLiteral("python3"), { QStringLiteral(SKERROW_CRASH_READER), dir.path() });
    ASSERT_TRUE(reader.waitForFinished(HTTPKit::testHangCeilingMilliseconds));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject files = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonObject state = files[QStringLiteral("state")].toObject();
    const QJsonObject ring = files[QStringLiteral("ring")].toObject();

    EXPECT_EQ(state[QStringLiteral("file_size")].toInt(), 65536);
    EXPECT_EQ(state[QStringLiteral("magic")].toString(), QStringLiteral("SWST"));
    EXPECT_EQ(state[QStringLiteral("version")].toInt(), 1);
    // The file's bytes past the record are all zero.
    EXPECT_TRUE(state[QStringLiteral("tail_is_zero")].toBool());
    // Fields the child never set keep their initial values, such as battery_level -1 and
    // exit_called 0.
    const std::pair<const char*, double> numbers[] = {
        { "launch_wall_ms", 1'700'000'000'123.0 },
        { "heartbeat_wall_ms", 1'700'000'000'123.0 },
        { "launch_uptime_ms", 55'000 },
        { "heartbeat_uptime_ms", 55'000 },
        { "physical_memory_bytes", 17'179'869'184.0 },
        { "foreground", 1 },
        { "clean_exit", 0 },
        { "debugger_attached", 0 },
        { "memory_warnings", 3 },
        { "thermal_state", -2 },
        { "battery_level", -1 },
        { "hang_in_progress", 1 },
        { "hang_started_uptime_ms", 56'000 },
        { "hang_sample_count", 3 },
        { "exit_called", 0 },
    };
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(state[QLatin1String(name)].toDouble(), value) << name;
    EXPECT_EQ(state[QStringLiteral("hang_sample")].toArray(), (QJsonArray { 0x1111, 0x2222, 0x3333 }));
    const std::pair<const char*, const char*> texts[] = {
        { "app_version", "2.4" },
        { "build", "45" },
        { "os_version", "6.1.0" },
        { "install_id", "install-1" },
        { "session_id", "session-2" },
        { "last_screen", "Library" },
    };
    for (const auto& [name, value] : texts)
        EXPECT_EQ(state[QLatin1String(name)].toString(), QLatin1String(value)) << name;

    EXPECT_EQ(ring[QStringLiteral("file_size")].toInt(), 13624);
    EXPECT_EQ(ring[QStringLiteral("capacity")].toInt(), 100);
    EXPECT_EQ(ring[QStringLiteral("count")].toInt(), 100);
    // 102 appends wrapped past 100, leaving next at 2.
    EXPECT_EQ(ring[QStringLiteral("next")].toInt(), 2);
    const QJsonArray entries = ring[QStringLiteral("entries")].toArray();
    ASSERT_EQ(entries.size(), 100);
    EXPECT_EQ(entries.first().toObject()[QStringLiteral("name")].toString(), QStringLiteral("step 2"));
    EXPECT_EQ(entries.first().toObject()[QStringLiteral("wall_ms")].toDouble(), 1'700'000'000'002.0);
    EXPECT_EQ(entries.last().toObject()[QStringLiteral("screen")].toString(), QString(63, QLatin1Char('s')));

    const QJsonObject images = files[QStringLiteral("images")].toObject();
    EXPECT_EQ(images[QStringLiteral("magic")].toString(), QStringLiteral("SWIM"));
    EXPECT_GT(images[QStringLiteral("images")].toArray().size(), 3);
    // The header count matches the records the reader found.
    EXPECT_EQ(images[QStringLiteral("count")].toInt(), images[QStringLiteral("images")].toArray().size());

    // And our own readers agree with the independent one.
    const std::optional<PreviousSessionState> previous
        = SessionStateFile::readPrevious(dir.filePath(CrashMonitor::stateFileName));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->sessionID, QStringLiteral("session-2"));
    EXPECT_EQ(previous->hangSample, (std::vector<std::uint64_t> { 0x1111, 0x2222, 0x3333 }));
    EXPECT_EQ(BreadcrumbRing::read(dir.filePath(CrashMonitor::breadcrumbsFileName)).size(), 100u);
    EXPECT_EQ(ImageTable::read(dir.filePath(CrashMonitor::imagesFileName))->images.size(),
        std::size_t(images[QStringLiteral("images")].toArray().size()));
}

} // namespace
} // namespace SkerrowKit

namespace SkerrowKit {
namespace {

// What the lifecycle and exit hooks write through the monitor reaches the mapped record.
TEST(CrashFiles, SessionMarksWriteTheMappedRecord)
{
    QTemporaryDir dir;
    CrashCaptureMonitor capture(
        std::make_unique<CrashMonitor>(dir.path(), QStringLiteral("corvia"), QStringLiteral("2.4 (45)")));
    // Marks are called through the SessionStateMarks base, so that interface is what gets checked.
    SessionStateMarks& marks = capture;
    // Copies the whole record out under withRecord, so each check reads a snapshot.
    const auto record = [&] { return capture.monitor().state().withRecord([](const swc_state& r) { return r; }); };
    marks.markBackground(1'000);
    EXPECT_EQ(record().foreground, 0u);
    EXPECT_EQ(record().background_wall_ms, 1'000u);
    marks.markForeground(2'000);
    EXPECT_EQ(record().foreground, 1u);
    EXPECT_EQ(record().foreground_wall_ms, 2'000u);
    marks.markMemoryWarning(300, 400, 3'000);
    marks.markMemoryWarning(500, 600, 4'000);
    EXPECT_EQ(record().memory_warnings, 2u);
    // Pressure is set and the latest warning's figures replace the earlier ones.
    EXPECT_EQ(record().memory_pressure, 1u);
    EXPECT_EQ(record().memory_available_bytes, 500u);
    EXPECT_EQ(record().memory_footprint_bytes, 600u);
    EXPECT_EQ(record().last_memory_warning_wall_ms, 4'000u);
    // Written straight into the record, bypassing the marks, to put the count at its maximum.
    capture.monitor().state().withRecord([](swc_state& r) { r.memory_warnings = 0xffffffffu; });
    marks.markMemoryWarning(1, 1, 5'000);
    EXPECT_EQ(record().memory_warnings, 0xffffffffu) << "a damaged count does not wrap to 0";

    // recordExit sets exit_called and writes an exit sample.
    marks.recordExit();
    EXPECT_EQ(record().exit_called, 1u);
    EXPECT_GT(record().exit_sample_count, 0u);
    marks.markCleanExit();
    EXPECT_EQ(record().clean_exit, 1u);

    // The worker's live hang report reads the same record and the image table.
    CrashFileReporting reporting;
    const std::optional<CrashReporting::LiveMemory> live = reporting.liveMemory(capture);
    ASSERT_TRUE(live);
    // Live memory comes from the last warning, available 1, and the 0xffffffff count is clamped to
    // the int32 maximum.
    EXPECT_EQ(live->availableBytes, 1);
    EXPECT_EQ(live->warnings, std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(reporting.images(dir.path(), QString())) << "no table before the core is installed";
    capture.installHandlers();
    // With the program's folder as bundle, the first image, the program, counts as in the app.
    const auto images = reporting.images(dir.path(), QCoreApplication::applicationDirPath());
    ASSERT_TRUE(images);
    const std::optional<ImageTable> table = ImageTable::read(dir.filePath(CrashMonitor::imagesFileName));
    ASSERT_TRUE(table);
    ASSERT_EQ(images->size(), table->images.size());
    EXPECT_TRUE(images->front().in_app()) << "the program itself comes first";
    capture.uninstall();

    // A monitor of another type: the reporting gets no live memory from it.
    struct OtherMonitor final : CaptureMonitor {
        void writeLaunchState(const CaptureLaunchState&) override { }
        void installHandlers() override { }
        void appendBreadcrumb(const Breadcrumb&) override { }
        void setSessionID(const QString&) override { }
        void uninstall() override { }
    } other;
    EXPECT_FALSE(reporting.liveMemory(other));
}

} // namespace
} // namespace SkerrowKit
