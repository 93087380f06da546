#include "HalcyraRelativeDate.h"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <iterator>
#include <memory>

namespace HalcyraUI {

namespace {

struct UnitStep {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
};

// Largest first: the first unit with a whole step between the two dates names the distance.
constexpr UnitStep steps[] = {
    { UCAL_YEAR, UDAT_REL_UNIT_YEAR },
    { UCAL_MONTH, UDAT_REL_UNIT_MONTH },
    { UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK },
    { UCAL_DATE, UDAT_REL_UNIT_DAY },
    { UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR },
    { UCAL_MINUTE, UDAT_REL_UNIT_MINUTE },
    { UCAL_SECOND, UDAT_REL_UNIT_SECOND },
};

icu::Locale icuLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C ? icu::Locale("en_US_POSIX")
                                           : icu::Locale(locale.name().toLatin1().constData());
}

} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const icu::Locale where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(where, status));
    if (U_FAILURE(status))
        return {};
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    const UDate target = UDate(now.toMSecsSinceEpoch());
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // fieldDifference moves the calendar on by the whole units it counted, so each smaller unit
    // measures only what the larger ones left over.
    for (const UnitStep& step : steps) {
        const int32_t difference = calendar->fieldDifference(target, step.field, status);
        if (U_FAILURE(status))
            return {};
        if (difference != 0) {
            // A past date is behind now: a negative offset ("ago", "yesterday").
            offset = -double(difference);
            unit = step.unit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace HalcyraUI
