/*
 * Checks buffered trace sinks and the two concrete outputs. BlockableOutput stands in for a slow
 * destination: its output closure records each line under a mutex, wakes waiters and then waits
 * while blocked. This lets a test pin the drain inside one write while more lines queue up behind
 * it. The file and stderr tests use a temporary folder and a pipe swapped in for descriptor 2, and
 * they check the exact bytes.
 */
#include "BufferedTraceSink.h"
#include "TraceOutputs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Observability;

namespace {

// An output that records lines and can be held shut, the way a stalled terminal holds a write.
class BlockableOutput {
public:
    BufferedTraceSink::Output output()
    {
        // The line is recorded before the wait, so waitForLines can see that the drain has reached
        // the output even while it stays held.
        return [this](const QByteArray& line) {
            std::unique_lock lock(m_mutex);
            m_lines << QString::fromUtf8(line);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_blocked; });
        };
    }
    void block()
    {
        std::lock_guard lock(m_mutex);
        m_blocked = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_blocked = false;
        // Waking the condition lets the waiting output call return so that the drain can continue.
        m_changed.notify_all();
    }
    void waitForLines(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_lines.size() >= count; });
    }
    QStringList lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_blocked = false;
    QStringList m_lines;
};

} // namespace

TEST(BufferedTraceSinkTests, LongLinesAreCutAtTheByteLimit)
{
    const QString euro(QChar(0x20AC)); // three bytes in UTF-8
    struct Case {
        QString line;
        QString expected;
    };
    // The cases show the byte limit: up to 4096 UTF-8 bytes pass whole, and anything longer is cut
    // to 4000 bytes with " [truncated]" added. 1365 euro signs are 4095 bytes, so they stay whole.
    const Case cases[] = {
        { QString(5000, QLatin1Char('a')), QString(4000, QLatin1Char('a')) + " [truncated]" },
        { QString(4096, QLatin1Char('b')), QString(4096, QLatin1Char('b')) },
        { QString(4097, QLatin1Char('c')), QString(4000, QLatin1Char('c')) + " [truncated]" },
        // 3999 ASCII bytes and then a three-byte character: the cut falls inside it.
        { QString(3999, QLatin1Char('d')) + euro.repeated(100),
            QString(3999, QLatin1Char('d')) + QChar(0xFFFD) + " [truncated]" },
        { euro.repeated(1365), euro.repeated(1365) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(BufferedTraceSink::boundedLine(c.line)), c.expected) << c.line.size();
}

TEST(BufferedTraceSinkTests, StalledOutputKeepsTheNewestAndReportsTheDrop)
{
    BlockableOutput output;
    BufferedTraceSink sink(QStringLiteral("test.blocked"), 64, output.output());
    output.block();
    sink.emitLine(QStringLiteral("first"));
    // Waiting here makes sure "first" has already left the queue, so all 70 later lines compete
    // for the 64 slots.
    output.waitForLines(1); // the drain now sits in the output with "first"
    for (int i = 0; i < 70; ++i)
        sink.emitLine(QStringLiteral("line %1").arg(i));
    output.release();
    sink.waitForDrained();

    const QStringList lines = output.lines();
    ASSERT_EQ(lines.size(), 1 + 64);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "[TestTrace] dropped=6 older queued events because output fell behind\nline 6");
    EXPECT_EQ(lines[2], "line 7");
    EXPECT_EQ(lines.last(), "line 69");

    // The report is made once: a later line comes alone.
    sink.emitLine(QStringLiteral("after"));
    sink.waitForDrained();
    EXPECT_EQ(output.lines().last(), "after");
}

TEST(BufferedTraceSinkTests, LinesFromManyThreadsArriveWhole)
{
    BlockableOutput output;
    {
        // The capacity is far above the 4000 lines, so nothing is dropped and the count must come
        // out exact.
        BufferedTraceSink sink(QStringLiteral("test.threads"), 100000, output.output());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&sink, t] {
                for (int i = 0; i < 1000; ++i)
                    sink.emitLine(QStringLiteral("t%1 %2").arg(t).arg(i));
            });
        for (auto& thread : threads)
            thread.join();
        sink.waitForDrained();
    }
    const QStringList lines = output.lines();
    ASSERT_EQ(lines.size(), 4000);
    // Each thread's lines keep their order.
    for (int t = 0; t < 4; ++t) {
        // Lines from different threads may interleave, so order is checked per thread, after
        // filtering on the thread's prefix.
        const QStringList own = lines.filter(QRegularExpression(QStringLiteral("^t%1 ").arg(t)));
        ASSERT_EQ(own.size(), 1000);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(own[i], QStringLiteral("t%1 %2").arg(t).arg(i));
    }
}

TEST(BufferedTraceSinkTests, ArtifactFileIsMadePrivateAndGrowsByALinePerEvent)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Two missing levels check that the output creates the whole path.
    const QString folder = root.filePath(QStringLiteral("not/yet/there"));
    const auto write = TraceOutputs::artifactFile(folder);
    write("one");
    write(QString::fromUtf8("two \xC3\xA9").toUtf8());

    const QString path = QDir(folder).filePath(QStringLiteral("test-trace-%1.log").arg(::getpid()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo \xC3\xA9\n"));
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Only the permission bits are compared, and they should match the 0600 the output passes to
    // open.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(BufferedTraceSinkTests, UnwritableArtifactFolderLosesTheLineQuietly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file can never be made.
    TraceOutputs::artifactFile(root.filePath(QStringLiteral("file/sub")))("lost");
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("file/sub"))));
}

TEST(BufferedTraceSinkTests, OnlyANamedFolderGetsATraceFile)
{
    const QByteArray saved = qgetenv("TEST_UNDECLARED_OUTPUTS_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("TEST_UNDECLARED_OUTPUTS_DIR");
    // An empty value must give none rather than an empty folder, which would put the file in the
    // working directory.
    const std::pair<std::optional<QByteArray>, std::optional<QString>> cases[] = {
        { std::nullopt, std::nullopt },
        { QByteArray(""), std::nullopt }, // not the current directory
        { QByteArray("/tmp/outputs"), QStringLiteral("/tmp/outputs") },
    };
    for (const auto& [value, folder] : cases) {
        value ? qputenv("TEST_UNDECLARED_OUTPUTS_DIR", *value) : qunsetenv("TEST_UNDECLARED_OUTPUTS_DIR");
        EXPECT_EQ(TraceOutputs::artifactFolderFromEnvironment(), folder) << value.value_or("<unset>").constData();
    }
    // The runner's own value is restored so that later tests see the real environment.
    wasSet ? qputenv("TEST_UNDECLARED_OUTPUTS_DIR", saved) : qunsetenv("TEST_UNDECLARED_OUTPUTS_DIR");
}

TEST(BufferedTraceSinkTests, StandardErrorGetsTheLineAndItsLineFeed)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    TraceOutputs::standardError()("to the terminal");
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(pipeEnds[1]);
    char buffer[64] = {};
    // The pipe's write end is closed beforehand, so this read returns what was written without
    // waiting for more.
    const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    EXPECT_EQ(QByteArray(buffer, int(read)), QByteArray("to the terminal\n"));
}
