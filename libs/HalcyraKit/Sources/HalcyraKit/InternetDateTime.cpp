/*
 * Reads internet date-times strictly and returns them in UTC without going through QDate. The
 * fields are checked at fixed positions, the day is counted from 1970 by arithmetic, and the zone
 * offset is subtracted. decodeServiceDate first strips fractions with withoutFractions, then
 * throws when parseInternetDateTime gives none. digits and isAt do no bounds checks, so callers
 * check the length first.
 */
#include "InternetDateTime.h"

#include "JsonCoding.h"

namespace HalcyraKit {

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar, for any year
// the four-digit field can hold (0000 included, which QDate has no year for).
qint64 daysSinceEpoch(int year, int month, int day)
{
    // Years are counted from March so that a leap day falls last. For 1970-01-01 the year becomes
    // 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4*146097+135080-719468
    // gives 0.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so negative years are shifted by 399 first: year -1
    // gives era -1 and yearOfEra 399.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Year 0 counts as a leap year, since 0 % 400 is 0.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads `count` ASCII digits at `position`; -1 when any of them is something else.
int digits(const QString& text, qsizetype position, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(position + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isAt(const QString& text, qsizetype position, char16_t c)
{
    return text.at(position).unicode() == c;
}

QString withoutFractions(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const auto codePointAt = [&text](qsizetype i, qsizetype* length) -> char32_t {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            *length = 2;
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        }
        *length = 1;
        return c.unicode();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        // A full stop is dropped together with the digits after it, which are read code point by
        // code point so digits in surrogate pairs count. A full stop without digits stays.
        if (text.at(i) == u'.') {
            qsizetype end = i + 1;
            qsizetype length = 0;
            while (end < text.size() && QChar::isDigit(codePointAt(end, &length)))
                end += length;
            if (end > i + 1) {
                i = end;
                continue;
            }
        }
        result.append(text.at(i));
        ++i;
    }
    return result;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    // yyyy-mm-ddThh:mm:ss is 19 characters, followed by "Z" or "+hh:mm".
    constexpr qsizetype zoneStart = 19;
    // Only 20 characters (zone Z) or 25 (numeric offset) are accepted, which also keeps every
    // later position read in range.
    if (text.size() != zoneStart + 1 && text.size() != zoneStart + 6)
        return std::nullopt;
    if (!isAt(text, 4, u'-') || !isAt(text, 7, u'-') || !(isAt(text, 10, u'T') || isAt(text, 10, u't'))
        || !isAt(text, 13, u':') || !isAt(text, 16, u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // The checks short-circuit, so daysInMonth only sees a month from 1 to 12. A -1 from digits
    // fails each lower bound.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == zoneStart + 1) {
        if (!isAt(text, zoneStart, u'Z') && !isAt(text, zoneStart, u'z'))
            return std::nullopt;
    } else {
        const bool ahead = isAt(text, zoneStart, u'+');
        if (!ahead && !isAt(text, zoneStart, u'-'))
            return std::nullopt;
        const int offsetHours = digits(text, zoneStart + 1, 2);
        const int offsetMinutes = digits(text, zoneStart + 4, 2);
        if (!isAt(text, zoneStart + 3, u':') || offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0
            || offsetMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below: +01:00 gives 3600, so 10:30:15+01:00 becomes 09:30:15
        // UTC.
        offsetSeconds = (ahead ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
    }

    const qint64 seconds
        = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QDateTime decodeServiceDate(const QString& text)
{
    if (auto date = parseInternetDateTime(withoutFractions(text)))
        return *date;
    // The message carries the text as received, before fractions were removed.
    throw Platform::DecodingError("Not an RFC 3339 time: " + text.toStdString());
}

} // namespace HalcyraKit
