#include "SliderReadout.h"

#include <unicode/unum.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace corvia {

namespace {

// The locale's whole-number percentage through ICU, since QLocale has no percent style. The
// value is a fraction: 0.5 reads "50%" in English.
QString formattedPercent(double value, const QLocale& locale)
{
    // ICU reads "de_DE" as Qt writes it; the C locale reads as plain English.
    const QByteArray name
        = locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_PERCENT, nullptr, 0, name.constData(), nullptr, &status), &unum_close);
    if (U_FAILURE(status))
        return QString::number(std::round(value * 100)) + QLatin1Char('%');
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    UChar buffer[64];
    const int32_t length = unum_formatDouble(format.get(), value, buffer, 64, nullptr, &status);
    if (U_FAILURE(status) || length > 64)
        return QString::number(std::round(value * 100)) + QLatin1Char('%');
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

SliderReadout SliderReadout::change(double neutral, double span)
{
    return SliderReadout(Kind::change, neutral, span);
}

SliderReadout SliderReadout::hidden()
{
    return SliderReadout(Kind::hidden, 0, 0);
}

SliderReadout SliderReadout::percent()
{
    return SliderReadout(Kind::percent, 0, 0);
}

QString SliderReadout::unreadableChange()
{
    return QStringLiteral("\u2014");
}

double SliderReadout::number(double value) const
{
    switch (m_kind) {
    case Kind::hidden:
        return value;
    case Kind::percent:
        return std::round(value * 100);
    case Kind::change:
        break;
    }
    return std::round((value - m_neutral) / m_span * 100);
}

double SliderReadout::value(double number) const
{
    switch (m_kind) {
    case Kind::hidden:
        return number;
    case Kind::percent:
        return number / 100;
    case Kind::change:
        break;
    }
    return m_neutral + number / 100 * m_span;
}

double SliderReadout::numberStep(double step) const
{
    switch (m_kind) {
    case Kind::hidden:
        return step;
    case Kind::percent:
        return step * 100;
    case Kind::change:
        break;
    }
    return std::abs(step / m_span * 100);
}

std::optional<QString> SliderReadout::text(double value) const
{
    return text(value, QLocale());
}

std::optional<QString> SliderReadout::text(double value, const QLocale& locale) const
{
    switch (m_kind) {
    case Kind::hidden:
        return std::nullopt;
    case Kind::percent:
        return formattedPercent(value, locale);
    case Kind::change:
        break;
    }
    // std::round halves away from zero. 2^63 itself is out of range, and the comparison is exact
    // because 2^63 is a double; a NaN fails both comparisons.
    const double hundredths = std::round((value - m_neutral) / m_span * 100);
    constexpr double limit = 9223372036854775808.0;
    if (!(hundredths >= -limit && hundredths < limit))
        return unreadableChange();
    const auto n = static_cast<std::int64_t>(hundredths);
    if (n >= 1)
        return QLatin1Char('+') + QString::number(n);
    // A rounded -0.0 converts to the integer 0, so "-0" never shows.
    return QString::number(n);
}

} // namespace corvia
