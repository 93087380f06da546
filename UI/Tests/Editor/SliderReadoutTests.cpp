#include "SliderReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvia;

TEST(SliderReadoutTests, ChangeIsSignedHundredthsOfTheSpan)
{
    const auto readout = SliderReadout::change(0, 1);
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        { 0, "0" },
        { 0.005, "+1" }, // half a hundredth rounds away from zero
        { 0.0049, "0" },
        { -0.0049, "0" }, // rounds to -0, shown as 0
        { 0.01, "+1" },
        { -0.01, "-1" },
        { -0.12, "-12" },
        { 2, "+200" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readout.text(c.value), QString::fromLatin1(c.expected)) << c.value;

    // Over a span of 2 a hundredth is 0.02: half of one rounds away from zero.
    const auto wide = SliderReadout::change(0, 2);
    const struct {
        double value;
        const char* expected;
    } wideCases[] = { { 0, "0" }, { 0.005, "0" }, { 0.01, "+1" }, { -0.01, "-1" }, { 2, "+100" }, { -2, "-100" } };
    for (const auto& c : wideCases)
        EXPECT_EQ(wide.text(c.value), QString::fromLatin1(c.expected)) << c.value;
    EXPECT_EQ(SliderReadout::change(1, 1).text(0), QStringLiteral("-100"));

    // The neutral point and span shift and scale the change.
    const auto exposure = SliderReadout::change(1, 2);
    EXPECT_EQ(exposure.text(1), QStringLiteral("0"));
    EXPECT_EQ(exposure.text(1.01), QStringLiteral("+1"));
    EXPECT_EQ(exposure.text(0.99), QStringLiteral("-1"));
    EXPECT_EQ(exposure.text(5), QStringLiteral("+200"));
}

TEST(SliderReadoutTests, UnreadableChangesFallBackWithoutCrashing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto fallback = SliderReadout::unreadableChange();
    EXPECT_EQ(SliderReadout::change(0, 0).text(1), fallback);
    EXPECT_EQ(SliderReadout::change(0, 0).text(0), fallback); // 0/0
    EXPECT_EQ(SliderReadout::change(0, 1).text(infinity), fallback);
    EXPECT_EQ(SliderReadout::change(0, 1).text(-infinity), fallback);
    EXPECT_EQ(SliderReadout::change(0, 1).text(nan), fallback);
    EXPECT_EQ(SliderReadout::change(0, 1).text(1e17), fallback); // 1e19 hundredths, beyond 2^63
    EXPECT_EQ(SliderReadout::change(0, 1).text(-1e17), fallback);
    // The largest hundredths that fit still read as numbers.
    EXPECT_EQ(SliderReadout::change(0, 1).text(-92233720368547758.08), QStringLiteral("-9223372036854775808"));
}

TEST(SliderReadoutTests, HiddenShowsNothing)
{
    EXPECT_EQ(SliderReadout::hidden().text(0.5), std::nullopt);
}

// French and German keep the sign off the number with a no-break space; which one (U+00A0 or the
// narrow U+202F) depends on the ICU data the system ships, so both are accepted here.
static bool isNoBreakPercent(const std::optional<QString>& text, const QString& digits)
{
    if (!text || text->size() != digits.size() + 2 || !text->startsWith(digits) || !text->endsWith(QLatin1Char('%')))
        return false;
    const QChar space = text->at(digits.size());
    return space == QChar(0x00a0) || space == QChar(0x202f);
}

TEST(SliderReadoutTests, PercentFollowsTheLocaleWithoutFractionDigits)
{
    const auto readout = SliderReadout::percent();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(readout.text(0.5, english), QStringLiteral("50%"));
    EXPECT_EQ(readout.text(0.854, english), QStringLiteral("85%"));
    EXPECT_EQ(readout.text(0, english), QStringLiteral("0%"));
    EXPECT_EQ(readout.text(12.5, english), QStringLiteral("1,250%"));
    EXPECT_TRUE(isNoBreakPercent(readout.text(0.5, german), QStringLiteral("50")))
        << readout.text(0.5, german)->toStdString();
    EXPECT_TRUE(isNoBreakPercent(readout.text(0.5, french), QStringLiteral("50")))
        << readout.text(0.5, french)->toStdString();
    EXPECT_TRUE(isNoBreakPercent(readout.text(1.25, french), QStringLiteral("125")));

    // Without a locale the current default one is read, so a change of it shows.
    const QLocale saved;
    QLocale::setDefault(french);
    EXPECT_TRUE(isNoBreakPercent(readout.text(0.5), QStringLiteral("50")));
    QLocale::setDefault(english);
    EXPECT_EQ(readout.text(0.5), QStringLiteral("50%"));
    QLocale::setDefault(saved);
}
