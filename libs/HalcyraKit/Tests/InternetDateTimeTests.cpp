/*
 * Tests decodeServiceDate, which reads service timestamps of one RFC 3339 shape into a UTC
 * QDateTime cut to whole seconds, or throws a DecodingError that quotes the exact text. Fixed
 * cases cover offsets, letter case, leap days and the year range. A generated batch is
 * cross-checked against a fixture script run by python3.
 */
#include "InternetDateTime.h"

#include "JsonCoding.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

using HalcyraKit::decodeServiceDate;

namespace {

// Expected values are built in UTC so that the machine's local zone never enters the comparison.
QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

TEST(InternetDateTimeTests, ServiceDatesReadToTheWholeSecond)
{
    // Offsets are subtracted to reach UTC. 04:00:15 at -05:30 gives 04:00:15 + 5:30 = 09:30:15,
    // and 00:10 at +00:20 gives 23:50 on the previous day, which is 28 February because 2025 is
    // not a leap year.
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        { "2025-03-01T09:30:15Z", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01T09:30:15.5Z", utc(2025, 3, 1, 9, 30, 15) },
        // Cut, never rounded up into the next second.
        { "2025-03-01T09:30:15.999Z", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01T09:30:15.123456789012Z", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01T10:30:15+01:00", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01T04:00:15.75-05:30", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01T00:10:00+00:20", utc(2025, 2, 28, 23, 50, 0) },
        { "2025-03-01T09:30:15-00:00", utc(2025, 3, 1, 9, 30, 15) },
        { "2025-03-01t09:30:15z", utc(2025, 3, 1, 9, 30, 15) },
        { "2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59) },
        { "2000-02-29T00:00:00Z", utc(2000, 2, 29, 0, 0, 0) },
        { "1969-12-31T23:59:59.9Z", utc(1969, 12, 31, 23, 59, 59) },
        { "0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0) },
        { "9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59) },
        // Fractions of any script are dropped, as the platform's "\d" matches them.
        { "2025-03-01T09:30:15.\xD9\xA3Z", utc(2025, 3, 1, 9, 30, 15) },
    };
    // Each failure names the text it came from.
    for (const auto& item : cases)
        EXPECT_EQ(decodeServiceDate(QString::fromUtf8(item.text)), item.expected) << item.text;
}

TEST(InternetDateTimeTests, OtherShapesFailWithTheTextAsReceived)
{
    // Among the refused shapes, 1900-02-29 fails because 1900 is divisible by 100 but not 400,
    // while 2000-02-29 above is accepted. Hour 24, second 60, offset +24:00, comma fractions, an
    // empty fraction, compact offsets and non-ASCII year digits are all refused too.
    for (const char* text : { "2025-03-01", "2025-03-01T09:30Z", "2025-03-01T09:30:15", "2025-03-01 09:30:15Z",
             "2025-03-01T09:30:15+0100", "2025-03-01T09:30:15+01", "2025-03-01T09:30:15.Z", "2025-03-01T09:30:15,5Z",
             "2025-02-29T09:30:15Z", "1900-02-29T00:00:00Z", "2025-04-31T09:30:15Z", "2025-13-01T09:30:15Z",
             "2025-00-01T09:30:15Z", "2025-03-00T09:30:15Z", "2025-03-01T24:00:00Z", "2025-03-01T09:60:15Z",
             "2025-03-01T09:30:60Z", "2025-03-01T09:30:15+24:00", "2025-03-01T09:30:15+01:60", "20250301T093015Z",
             "+2025-03-01T09:30:15Z", "2025-3-01T09:30:15Z", "2025-03-01T09:30:15ZZ", " 2025-03-01T09:30:15Z",
             "2025-03-01T09:30:15.5", "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA5-03-01T09:30:15Z", "" }) {
        const QString received = QString::fromUtf8(text);
        try {
            decodeServiceDate(received);
            ADD_FAILURE() << "decoded: " << text;
        } catch (const Platform::DecodingError& error) {
            // The message is a fixed prefix plus the input exactly as received, leading space or
            // empty string included.
            EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Not an RFC 3339 time: ") + received);
        }
    }
}

// Generated date-times, each with a random fraction and zone, must name the same instant here as
// in Python's own ISO reader once the fraction is cut.
TEST(InternetDateTimeTests, AgreesWithPythonOnGeneratedTimes)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed to cross-check dates";

    // A fixed seed makes the same 2000 texts on every run, so any failing text can be reproduced.
    QRandomGenerator random(20250301);
    QStringList texts;
    for (int i = 0; i < 2000; ++i) {
        // bounded() excludes its upper limit, so years run from 2 to 9998, and an offset of up to
        // ±23:59 can never move the instant outside years 1 through 9999.
        const int year = random.bounded(2, 9999);
        const int month = random.bounded(1, 13);
        // The day is drawn within the month's real length, so every generated date is valid.
        const int day = random.bounded(1, QDate(year, month, 1).daysInMonth() + 1);
        QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, random.bounded(24),
            random.bounded(60), random.bounded(60));
        // The values -3 through 12 are 16 outcomes. Four of them (≤ 0) add no fraction, and the
        // rest add 1 to 12 digits.
        if (const int digits = random.bounded(-3, 13); digits > 0) {
            text += u'.';
            for (int d = 0; d < digits; ++d)
                text += QChar(u'0' + random.bounded(10));
        }
        // About one text in three ends in Z; the rest get a numeric offset of up to ±23:59.
        if (random.bounded(3) == 0)
            text += u'Z';
        else
            text += QString::asprintf(
                "%c%02d:%02d", random.bounded(2) ? '+' : '-', random.bounded(24), random.bounded(60));
        texts.append(text);
    }

    QProcess process;
    process.start(python, { QStringLiteral(CORVIA_TEST_FIXTURES "/instants.py") });
    ASSERT_TRUE(process.waitForStarted());
    // One text per line. Closing the write channel gives the script end of input so it can finish.
    process.write(texts.join(u'\n').toUtf8() + '\n');
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // SkipEmptyParts drops the trailing newline's empty piece, so answers line up index for index
    // with texts.
    const QStringList answers = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(answers.size(), texts.size());

    for (qsizetype i = 0; i < texts.size(); ++i) {
        bool isNumber = false;
        // Each answer must be an integer count of seconds since the epoch.
        const qint64 expected = answers.at(i).toLongLong(&isNumber);
        ASSERT_TRUE(isNumber) << texts.at(i).toStdString() << " -> " << answers.at(i).toStdString();
        EXPECT_EQ(decodeServiceDate(texts.at(i)).toSecsSinceEpoch(), expected) << texts.at(i).toStdString();
    }
}
