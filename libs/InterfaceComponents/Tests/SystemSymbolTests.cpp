#include "SystemSymbol.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace InterfaceComponents;

namespace {

constexpr int side = 64;

QImage drawn(const QString& name)
{
    return SystemSymbol::pixmap(name, side, Qt::black).toImage();
}

int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

} // namespace

// Symbols that views ask for by name must be drawn here: the test machine, like many desktops,
// has no icon theme to fall back on, and a missing one leaves a blank where a feature is shown.
TEST(SystemSymbol, NamedSymbolsDrawWithoutAnIconTheme)
{
    for (const char* name : { "square.on.circle", "square.grid.2x2", "sparkles", "photo", "lock.fill" }) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        EXPECT_TRUE(SystemSymbol::exists(symbol));
        EXPECT_GT(inkedPixels(drawn(symbol)), side * side / 40);
    }
}

TEST(SystemSymbol, TheSquareHidesTheCircleBehindIt)
{
    const QImage image = drawn(QStringLiteral("square.on.circle"));
    // Where the circle's line would cross the square's inside, nothing is drawn; the same line
    // outside the square is.
    EXPECT_EQ(qAlpha(image.pixel(int(0.408 * side), int(0.592 * side))), 0);
    EXPECT_GT(qAlpha(image.pixel(int(0.62 * side), int(0.08 * side))), 128);
}
