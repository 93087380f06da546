/*
 * Tests ProcessStart's conversion of a process stat line, the system stat text and a clock tick
 * rate into a start time in milliseconds since the epoch, then checks that the live process's age
 * is plausible.
 */
#include "ProcessStart.h"

#include <gtest/gtest.h>

#include <optional>

using namespace SkerrowKit;

namespace {

// A stat line whose field 22 (the start in clock ticks after boot) is `startTicks`.
QByteArray selfStat(const QByteArray& command, const QByteArray& startTicks)
{
    // Field 1 is the PID, field 2 the command in parentheses and field 3 the state; fields 4 to 21
    // hold their own numbers, so only field 22 carries the start.
    QByteArray line = "4242 (" + command + ") S";
    for (int field = 4; field <= 21; ++field)
        line += ' ' + QByteArray::number(field);
    return line + ' ' + startTicks + " 99 100\n";
}

TEST(ProcessStart, ReadsTheStartFromTheKernelsFigures)
{
    const QByteArray system = "cpu  1 2 3\nintr 5\nbtime 1700000000\nprocesses 9\n";
    // Plain case: boot time 1700000000 s plus 250 ticks at 100 per second (2.5 s) gives
    // 1700000002500 ms, while at 1000 ticks per second the same ticks add only 250 ms. The command
    // "a) (b c" must give the same result, so field counting has to begin after the command's last
    // closing parenthesis.
    const struct {
        const char* label;
        QByteArray self;
        QByteArray system;
        long ticks;
        std::optional<double> expected;
    } cases[] = {
        { "plain", selfStat("corvia", "250"), system, 100, 1'700'000'002'500.0 },
        { "a name with spaces and parentheses", selfStat("a) (b c", "250"), system, 100, 1'700'000'002'500.0 },
        { "another tick rate", selfStat("corvia", "250"), system, 1000, 1'700'000'000'250.0 },
        { "no boot time", selfStat("corvia", "250"), "cpu 1\n", 100, std::nullopt },
        { "a damaged start", selfStat("corvia", "soon"), system, 100, std::nullopt },
        { "a short line", "4242 (corvia) S 1 2 3", system, 100, std::nullopt },
        { "no tick rate", selfStat("corvia", "250"), system, 0, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessStart::startMilliseconds(c.self, c.system, c.ticks), c.expected) << c.label;
}

TEST(ProcessStart, ThisProcessStartedALittleWhileAgo)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::int64_t age = ProcessStart::millisecondsSinceStart(now);
    EXPECT_GT(age, 0);
    EXPECT_LT(age, 24LL * 3600 * 1000);
    EXPECT_EQ(ProcessStart::millisecondsSinceStart(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)), 0)
        << "a moment before the start counts as 0";
}

} // namespace
