#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace HalcyraKit {

// Reads an internet date-time with whole seconds: full date, "T", time of day and a zone that is
// "Z" or a numeric offset with a colon ("2025-03-01T09:30:15Z", "2025-03-01T10:30:15+01:00").
// Lower-case "t" and "z" pass, as the internet format allows them. Anything else is none: a bare
// date, a fraction of a second, an offset without its colon, a field out of range (hour 24,
// second 60, 30 February). The result is in UTC. Qt's own ISO reading is not used because it
// takes a bare date as midnight.
std::optional<QDateTime> parseInternetDateTime(const QString& text);

// A date as the account service writes it. Every full stop followed by decimal digits (of any
// script, as in the pattern "\.\d+") is removed first, which drops fractions of a second of any
// length: the time is cut to the whole second, never rounded. The rest is read strictly. Throws
// Platform::DecodingError "Not an RFC 3339 time: " followed by the text as received.
QDateTime decodeServiceDate(const QString& text);

} // namespace HalcyraKit
