/*
 * Checks the command values that producers hand to the worker. It covers the byte cost each case
 * is charged against the channel's budget, and the equality and hashing of attribute values. It
 * also covers the one-shot continuation through which a caller waits for a command's answer, and
 * the system clock's wall and boot readings.
 */
#include "Command.h"
#include "SkerrowClock.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>

using namespace SkerrowKit;

namespace {

// Costs follow from the rows below. A track costs 256 plus the UTF-8 bytes of its name and screen,
// and each attribute adds 128 plus its key bytes plus its value size: text bytes, byte-array
// length, or 16 for a number or boolean. For "app.ready" that is 256 + 9 + (128 + 11 + 16) = 420.
// Errors and operations start at 512, and steering commands cost nothing.
TEST(Command, DataCostOfEachCase)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes in UTF-8, 2 code units
    // 256 addresses at 8 bytes each, so 256 + 2048 = 2304 below.
    HangRecord hang { 3000, std::vector<std::uint64_t>(256, 0x1000) };
    struct Case {
        const char* name;
        Command command;
        std::int64_t cost;
    };
    const Case cases[] = {
        { "app.ready with its duration", Command::Track { "app.ready", { { "duration_ms", 12 } }, "", at }, 420 },
        { "texts count in UTF-8 bytes",
            Command::Track { "e" + emoji,
                { { "k", QString("\xC3\xA9") }, { "b", QByteArray(10, 'x') }, { "d", 0.5 }, { "f", true } }, emoji,
                at },
            256 + 5 + 4 + (128 + 1 + 2) + (128 + 1 + 10) + (128 + 1 + 16) + (128 + 1 + 16) },
        { "hang of 256 addresses", Command::Hang { hang, at }, 2304 },
        { "hang without a sample", Command::Hang { { 2000, {} }, at }, 256 },
        { "screen", Command::Screen { "editor", "library", at }, 256 + 6 + 7 },
        { "memory warning", Command::MemoryWarning { 1, 2, at }, 256 },
        { "error", Command::Error { "id", "name", "message", "screen", true, at }, 512 + 2 + 4 + 7 + 6 },
        { "operation", Command::Operation { "photo.export", "op", 1, std::nullopt, 0, 0, at }, 512 + 12 + 2 },
        { "no MetricKit diagnostics", Command::MetricKit { {}, 0, at }, 256 },
        { "MetricKit diagnostics",
            Command::MetricKit { { { MetricKitDiagnostic::Kind::hang, QByteArray(100, 'p') }, {} }, 0, at },
            256 + 228 + 128 },
        { "exit counts", Command::ExitCounts { { { "abc", 5 }, { "de", 1 } }, 0, at }, 256 + 131 + 130 },
        { "identify", Command::Identify { SkerrowAccount("a", false), {} }, 0 },
        { "foreground", Command::Foreground { at }, 0 },
        { "background", Command::Background { at }, 0 },
        { "terminate", Command::Terminate { at, std::nullopt }, 0 },
        { "set consent", Command::SetConsent { true, 3, at }, 0 },
        { "flush", Command::Flush {}, 0 },
        { "counts", Command::Counts {}, 0 },
        { "shutdown", Command::Shutdown {}, 0 },
        { "policy changed", Command::PolicyChanged {}, 0 },
        { "start", Command::Start {}, 0 },
        { "tick", Command::Tick {}, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.command.dataCost(), c.cost) << c.name;
    // The rows above cover 19 distinct cases, so adding a case to Command::Case fails this check
    // until it gets a cost row.
    EXPECT_EQ(std::variant_size_v<Command::Case>, 19u);
}

// 0.0 and -0.0 compare and hash alike, while NaN is unequal to itself. The set of five therefore
// keeps four: the two zeros merge, but integer 0, false and the empty text each stay apart.
TEST(AttributeValue, EqualityAndHashing)
{
    // Equal values hash alike; different cases never compare equal even with the same number.
    const std::pair<AttributeValue, AttributeValue> equal[] = {
        { 0.0, -0.0 },
        { "text", QStringLiteral("text") },
        { 7, std::int64_t(7) },
        { 2.5, 2.5 },
        { QByteArray("ab"), QByteArray("ab") },
    };
    for (const auto& [a, b] : equal) {
        EXPECT_EQ(a, b);
        EXPECT_EQ(std::hash<AttributeValue>()(a), std::hash<AttributeValue>()(b));
        EXPECT_EQ(qHash(a), qHash(b));
    }
    const std::pair<AttributeValue, AttributeValue> unequal[] = {
        { 1, 1.0 },
        { 1, true },
        { "1", 1 },
        { QByteArray("a"), "a" },
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() },
    };
    for (const auto& [a, b] : unequal)
        EXPECT_NE(a, b);

    // The literals pick their case as written.
    EXPECT_EQ(AttributeValue("x").value.index(), 0u);
    EXPECT_EQ(AttributeValue(-3).value.index(), 1u);
    // An unsigned 32-bit value lands in the int64 case and equals the same number given as int64.
    EXPECT_EQ(AttributeValue(std::uint32_t(4'000'000'000u)), AttributeValue(std::int64_t(4'000'000'000)));
    EXPECT_EQ(AttributeValue(1.5).value.index(), 2u);
    EXPECT_EQ(AttributeValue(false).value.index(), 3u);
    EXPECT_EQ(AttributeValue(QByteArray()).value.index(), 4u);

    std::unordered_set<AttributeValue> set { 0.0, -0.0, 0, false, "" };
    EXPECT_EQ(set.size(), 4u);
}

// Copies share one state: resuming through either settles both, and the future keeps only the
// first value. Two separately made continuations compare unequal, so equality follows shared
// state, not contents.
TEST(OneShotContinuation, ResumesExactlyOnce)
{
    // The first answer wins; later ones change nothing.
    OneShotContinuation<PendingCounts> counts;
    const auto copy = counts;
    EXPECT_EQ(copy, counts);
    EXPECT_NE(OneShotContinuation<PendingCounts>(), counts);
    EXPECT_TRUE(counts.resume(PendingCounts { 3, 1 }));
    EXPECT_FALSE(copy.resume(PendingCounts { 9, 9 }));
    EXPECT_TRUE(copy.isResumed());
    EXPECT_EQ(counts.future().result(), (PendingCounts { 3, 1 }));
    EXPECT_EQ(counts.future().resultCount(), 1);

    // Dropped without an answer: the waiter still gets the default one, from whichever thread
    // lets go last.
    QFuture<PendingCounts> dropped;
    QFuture<void> droppedVoid;
    {
        OneShotContinuation<PendingCounts> lost;
        OneShotContinuation<> lostVoid;
        dropped = lost.future();
        droppedVoid = lostVoid.future();
        // The thread's copies go first. The futures stay pending until the block's own copies are
        // released at its end.
        std::thread([lost, lostVoid] {}).join();
        EXPECT_FALSE(dropped.isFinished());
    }
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_EQ(dropped.result(), PendingCounts {});
    EXPECT_TRUE(droppedVoid.isFinished());

    // A waiter on another thread wakes when the answer comes.
    OneShotContinuation<> done;
    // The waiter holds only the future, so it returns only once resume() runs on this thread.
    std::thread waiter([future = done.future()]() mutable { future.waitForFinished(); });
    done.resume();
    waiter.join();
    EXPECT_TRUE(done.future().isFinished());
}

TEST(SkerrowClock, SystemClockReadsWallAndBootTime)
{
    const SystemSkerrowClock clock;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = clock.now();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // now() must fall between two wall readings taken around it.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    // /proc/uptime counts from boot including time asleep, as the uptime must. It shows hundredths
    // of a second, cut off: the clock read between two readings lies between them, give or take that.
    const auto bootMilliseconds = [] {
        QFile uptime(QStringLiteral("/proc/uptime"));
        EXPECT_TRUE(uptime.open(QIODevice::ReadOnly));
        return uptime.readAll().split(' ').value(0).toDouble() * 1000.0;
    };
    const double bootBefore = bootMilliseconds();
    const std::uint64_t ms = clock.uptimeMilliseconds();
    const double bootAfter = bootMilliseconds();
    EXPECT_GE(double(ms), bootBefore - 10.0);
    EXPECT_LE(double(ms), bootAfter + 10.0);
    // Uptime never goes backwards between two readings.
    EXPECT_LE(ms, clock.uptimeMilliseconds());
}

} // namespace
