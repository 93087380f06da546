/*
 * Checks pixelSideFromText, which reads typed text as a canvas side. Only digits with an optional
 * plus or minus sign are read, and any other text gives 0. A value that fits 64 bits but not int
 * clamps to the int limit instead of wrapping. A second check shows that such a clamped width
 * fails the recipe's validation rather than being saved as a small size.
 */
#include "EditRecipe.h"
#include "PhotoError.h"
#include "PixelSideText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvia;

TEST(PixelSideTextTests, ReadsStrictlyAndClampsToInt)
{
    constexpr int highest = std::numeric_limits<int>::max();
    constexpr int lowest = std::numeric_limits<int>::min();
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        { "1200", 1200 },
        { "+1200", 1200 },
        { " 1200", 0 },
        { "12 00", 0 },
        { "1200px", 0 },
        { "", 0 },
        { "9223372036854775808", 0 }, // beyond 64 bits: not a number at all
        { "4294968296", highest }, // 2^32 + 1000 must not wrap to 1000
        { "-4294968296", lowest },
        { "2147483648", highest },
        { "-2147483649", lowest },
        { "2147483647", highest },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixelSideFromText(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(PixelSideTextTests, AHugeEntryIsRefusedNotSavedAsASmallSize)
{
    EditRecipe recipe;
    // The height of 1000 is valid, so only the clamped width (the int maximum, far above 4096) can
    // make validation fail.
    recipe.canvas = { pixelSideFromText(u"4294968296"), pixelSideFromText(u"1000") };
    try {
        (void)recipe.validated();
        // Reached only if validated() returns instead of throwing.
        FAIL() << "a width beyond int was accepted as " << recipe.canvas.width;
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoError::Kind::invalidDimensions);
        EXPECT_EQ(
            QString::fromUtf8(error.what()), QStringLiteral("Choose a width and height between 64 and 4096 pixels."));
    }
}
