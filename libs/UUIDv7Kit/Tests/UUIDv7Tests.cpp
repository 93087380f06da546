/*
 * Checks that UUIDv7::make puts the rounded, clamped millisecond of an instant into the first 48
 * bits with version 7 and an RFC variant, and that UUIDv7::timestamp reads that millisecond back
 * from the text. Each case goes through UUIDv7::text, so the tests also fix the text's length of
 * 36, its lowercase and its hyphen places. A last test hands made texts to python3's uuid module,
 * which reads the version, variant and time with no help from this code.
 */
#include "UUIDv7.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace UUIDv7 = UUIDv7Kit::UUIDv7;

namespace {

// How long a test waits for something that must happen before it calls it a hang; a slow or
// loaded machine never takes this long.
constexpr int hangCeilingMilliseconds = 120'000;

// 2024-01-01T00:00:00Z.
constexpr double newYear2024 = 1704067200.0;

TEST(UUIDv7, MakeEncodesTheRoundedClampedMillisecond)
{
    // One expected instant: a label for SCOPED_TRACE, the input in seconds, and the text's first
    // 15 characters.
    struct Case {
        const char* name;
        double seconds;
        const char* prefix; // the first 14 characters: 12 time digits, a hyphen in between, and the 7
    };
    // Worked rounding: 0.0005 s is 0.5 ms, which rounds up to 1 and gives "0001" in the second
    // group. The last millisecond that fits 48 bits is 2^48 − 1 = 281,474,976,710,655; the last
    // case is one below it and so ends in "fffe".
    const Case cases[] = {
        { "the epoch", 0.0, "00000000-0000-7" },
        { "1 ms before the epoch clamps", -0.001, "00000000-0000-7" },
        { "long before the epoch", -1e12, "00000000-0000-7" },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), "00000000-0000-7" },
        { "2024-01-01", newYear2024, "018cc251-f400-7" },
        { "half a millisecond rounds up", newYear2024 + 0.0005, "018cc251-f401-7" },
        { "0.4 ms rounds down", newYear2024 + 0.0004, "018cc251-f400-7" },
        { "0.0005 s after the epoch", 0.0005, "00000000-0001-7" },
        { "year 10900", 281'800'000'000.0, "ffffffff-ffff-7" },
        { "infinity", std::numeric_limits<double>::infinity(), "ffffffff-ffff-7" },
        { "last millisecond that fits", 281'474'976'710.654, "ffffffff-fffe-7" },
    };
    for (const Case& c : cases) {
        // Names the failing case in the assertion output, since every case shares the same EXPECT
        // lines.
        SCOPED_TRACE(c.name);
        const QString text = UUIDv7::text(UUIDv7::make(c.seconds));
        ASSERT_EQ(text.size(), 36);
        EXPECT_EQ(text.left(15), QLatin1String(c.prefix));
        EXPECT_EQ(text, text.toLower());
        // Character 19 is the variant's first hex digit; 8, 9, a and b are the four digits whose
        // top two bits are 10.
        EXPECT_TRUE(QStringLiteral("89ab").contains(text[19])) << text.toStdString();
    }
}

TEST(UUIDv7, MakeFromADateAndRandomBitsDiffer)
{
    // The 7 extra milliseconds turn the "f400" of the bare new year into the "f407" checked below.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(newYear2024 * 1000) + 7, Qt::UTC);
    std::set<QString> texts;
    for (int i = 0; i < 64; ++i)
        texts.insert(UUIDv7::text(UUIDv7::make(date)));
    // Sixty-four texts from the same millisecond must all differ, so the bits after the time and
    // version cannot be fixed.
    EXPECT_EQ(texts.size(), 64u);
    for (const QString& text : texts)
        EXPECT_TRUE(text.startsWith(QLatin1String("018cc251-f407-7"))) << text.toStdString();
    // An invalid QDateTime is expected to encode as the epoch.
    EXPECT_TRUE(UUIDv7::text(UUIDv7::make(QDateTime())).startsWith(QLatin1String("00000000-0000-7")));
}

TEST(UUIDv7, TimestampReadsTheMillisecondBack)
{
    const double seconds = newYear2024 + 123.456;
    const QString text = UUIDv7::text(UUIDv7::make(seconds));
    // Rounded the same way make rounds, so the read-back must equal this exact millisecond.
    const qint64 expected = qint64(std::llround(seconds * 1000));
    // The same UUID in lowercase, in uppercase and with no hyphens must all be accepted.
    const QString forms[] = { text, text.toUpper(), QString(text).remove(QLatin1Char('-')) };
    for (const QString& form : forms) {
        const auto time = UUIDv7::timestamp(form);
        ASSERT_TRUE(time) << form.toStdString();
        EXPECT_EQ(time->toMSecsSinceEpoch(), expected);
        EXPECT_EQ(time->timeSpec(), Qt::UTC);
    }
    // An all-ones time field must read back as the largest millisecond that fits.
    const auto largest = UUIDv7::timestamp(u"ffffffff-ffff-7fff-bfff-ffffffffffff");
    ASSERT_TRUE(largest);
    EXPECT_EQ(quint64(largest->toMSecsSinceEpoch()), UUIDv7::maxMilliseconds);
}

TEST(UUIDv7, TimestampRefusesWhatIsNoVersion7Text)
{
    // Each text here must make timestamp give none; the last two cover spaces in place of hyphens
    // and an empty text.
    const char* refused[] = {
        "018cc251-f400-4abc-8def-0123456789ab", // version 4
        "018cc251-f400-7abc-8def-0123456789a", // 35 characters
        "018cc251-f400-7abc-8def-0123456789abc", // 37 characters
        "018cc25g-f400-7abc-8def-0123456789ab", // not hexadecimal in the time
        "018cc251-f400-7abc-8def-0123456789zz", // not hexadecimal further on
        "{018cc251-f400-7abc-8def-0123456789ab}", // braces are not hyphens
        "018cc251 f400 7abc 8def 0123456789ab",
        "",
    };
    for (const char* text : refused)
        EXPECT_FALSE(UUIDv7::timestamp(QString::fromLatin1(text))) << text;
}

// Python's uuid module, which knows nothing of our code, reads the version and the first 48
// bits of texts we made.
TEST(UUIDv7, PythonReadsVersionAndMillisecond)
{
    // The check cannot run without python3, so its absence fails the test rather than skipping it.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed for this check";
    // 1'800'000'000.999 checks rounding near a whole second; 1e12 seconds lies past the 48-bit
    // range.
    const double instants[] = { 0.0, newYear2024, newYear2024 + 0.0005, 1'800'000'000.999, 1e12 };
    QStringList lines;
    for (double seconds : instants)
        lines << UUIDv7::text(UUIDv7::make(seconds));

    QProcess process;
    process.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import sys, uuid\n"
                           "for line in sys.stdin:\n"
                           "    u = uuid.UUID(line.strip())\n"
                           "    print(u.version, u.variant == uuid.RFC_4122, u.int >> 80)\n") });
    ASSERT_TRUE(process.waitForStarted());
    process.write(lines.join(QLatin1Char('\n')).toLatin1() + '\n');
    // Closing stdin ends Python's loop over sys.stdin, so the process can finish.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(hangCeilingMilliseconds));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QStringList answers
        = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One output line per instant, in the order written.
    ASSERT_EQ(answers.size(), std::size(instants));
    for (std::size_t i = 0; i < std::size(instants); ++i)
        EXPECT_EQ(answers[qsizetype(i)], QStringLiteral("7 True %1").arg(UUIDv7::milliseconds(instants[i])))
            << lines[qsizetype(i)].toStdString();
}

} // namespace
