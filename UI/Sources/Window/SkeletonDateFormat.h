#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace corvia {

// A date written with the fields of an ICU skeleton ("yMMMd": year, abbreviated month, day) in
// the order, punctuation and spelling the locale uses for them, in the system's time zone:
// "Dec 12, 2025" in en_US, "12. Dez. 2025" in de_DE. QLocale formats only fixed patterns,
// which would put the fields in one order for every language. An invalid date gives an empty
// text; should ICU fail, the locale's short date stands in.
QString skeletonDateText(const QDateTime& date, const QString& skeleton, const QLocale& locale = QLocale());

} // namespace corvia
