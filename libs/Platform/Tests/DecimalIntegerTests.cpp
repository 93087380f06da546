/*
 * Pins the exact accepted syntax of `parseDecimalInteger`: one optional sign followed by ASCII
 * digits, with the whole value inside the signed 64-bit range.
 */
#include "DecimalInteger.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

TEST(DecimalIntegerTests, AcceptsOnlyASignAndDigitsThatFitSixtyFourBits)
{
    // Both extremes must parse. One step beyond either one must fail rather than wrap:
    // 9223372036854775808 is max + 1 and -9223372036854775809 is min − 1.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "1200", 1200 },
        { "+1200", 1200 },
        { "-12", -12 },
        { "007", 7 },
        { "9223372036854775807", highest },
        { "-9223372036854775808", lowest },
        { "9223372036854775808", std::nullopt },
        { "-9223372036854775809", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "-", std::nullopt },
        { " 1200", std::nullopt },
        { "1200 ", std::nullopt },
        { "12 00", std::nullopt },
        { "1200px", std::nullopt },
        { "1.5", std::nullopt },
        { "+-1", std::nullopt },
    };
    // The input text goes into the failure message, which shows which table row broke.
    for (const auto& c : cases)
        EXPECT_EQ(Platform::parseDecimalInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Digits of other scripts are digits to Unicode but not to this parser.
    EXPECT_EQ(Platform::parseDecimalInteger(QStringLiteral("\u0661\u0662")), std::nullopt);
}
