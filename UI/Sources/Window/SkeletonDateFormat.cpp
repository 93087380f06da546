#include "SkeletonDateFormat.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <iterator>
#include <memory>
#include <optional>

namespace corvia {

namespace {

// ICU reads "de_DE" as Qt writes it; the C locale reads as plain English.
QByteArray icuLocaleName(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
}

const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// The locale's pattern for the skeleton, or none when ICU cannot make one.
std::optional<QString> bestPattern(const QByteArray& locale, const QString& skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(locale.constData(), &status), &udatpg_close);
    if (U_FAILURE(status))
        return std::nullopt;
    UChar pattern[128];
    const int32_t length = udatpg_getBestPattern(
        generator.get(), utf16(skeleton), int32_t(skeleton.size()), pattern, int32_t(std::size(pattern)), &status);
    if (U_FAILURE(status) || length > int32_t(std::size(pattern)))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(pattern), length);
}

} // namespace

QString skeletonDateText(const QDateTime& date, const QString& skeleton, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    const QByteArray name = icuLocaleName(locale);
    const std::optional<QString> pattern = bestPattern(name, skeleton);
    if (!pattern)
        return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
    UErrorCode status = U_ZERO_ERROR;
    // No time zone given: ICU writes the date in the system's zone, as the user sees it.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, name.constData(), nullptr, 0, utf16(*pattern), int32_t(pattern->size()),
            &status),
        &udat_close);
    if (U_FAILURE(status))
        return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
    UChar buffer[128];
    const int32_t length = udat_format(
        format.get(), UDate(date.toMSecsSinceEpoch()), buffer, int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status) || length > int32_t(std::size(buffer)))
        return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace corvia
