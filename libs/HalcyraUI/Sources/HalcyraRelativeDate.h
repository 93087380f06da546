#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace HalcyraUI {

// `date` told relative to `now` in the locale's long wording, in the largest calendar unit
// that fits (years, months, weeks, days, hours, minutes, seconds, counted in the system's time
// zone), named where the language has a name for it: "yesterday", "last week", "in 3 hours",
// "1 minute ago". Equal moments read "now". QLocale has no relative dates, so ICU writes them;
// an invalid date gives empty text.
QString relativeDateText(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace HalcyraUI
