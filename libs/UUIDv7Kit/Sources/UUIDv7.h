#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Time-ordered identifiers: version-7 UUIDs whose first 48 bits are the creation time in
// milliseconds since 1970, so that their texts sort in creation order and the time can be read
// back from a name (journal files are named by the session's identifier). The other 74 bits,
// apart from version and variant, are random; identifiers of the same millisecond have no
// order among themselves.
namespace UUIDv7Kit::UUIDv7 {

// The largest millisecond count that 48 bits hold (2^48 - 1, in the year 10889).
inline constexpr quint64 maxMilliseconds = (quint64(1) << 48) - 1;

// A new identifier for the instant `secondsSince1970`. The time is rounded to the nearest
// millisecond, halves away from zero; times before 1970 and NaN give 0, times past the 48-bit
// range give its maximum, so the call never fails. The random bits come from the kernel's
// secure generator.
QUuid make(double secondsSince1970);

// The same for a date; an invalid date counts as the epoch.
QUuid make(const QDateTime& date);

// The millisecond count an identifier made at `secondsSince1970` carries (the rounding and
// clamping of make, without the random bits).
quint64 milliseconds(double secondsSince1970);

// The identifier's text as the diagnostics service writes it everywhere: 36 characters,
// hyphenated, lower case (the application's own identifiers are upper case).
QString text(const QUuid& uuid);

// The creation time (UTC) of a version-7 identifier's text, read from its first 48 bits; none
// for anything else. Hyphens are ignored wherever they stand; what remains must be 32
// hexadecimal digits of either case whose 13th is the version digit 7. The variant bits are
// not checked.
std::optional<QDateTime> timestamp(QStringView text);

} // namespace UUIDv7Kit::UUIDv7
