// The fade behind floating views and the drop highlight's look.

#include "DropHighlight.h"
#include "FadeTransition.h"
#include "InterfaceComponentsTestCeiling.h"
#include "TextStyle.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace InterfaceComponents;

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, InterfaceComponentsTesting::hangCeilingMilliseconds);
}

} // namespace

TEST(FadeTransitionTests, WaitsBeforeFadingInAndHidesAfterFadingOut)
{
    QWidget page;
    page.resize(100, 100);
    auto* floating = new QWidget(&page);
    FadeTransition fade(floating, { 300, 100, 100 });
    page.show();
    EXPECT_FALSE(floating->isVisible());

    QElapsedTimer shown;
    shown.start();
    fade.setShown(true);
    EXPECT_TRUE(floating->isVisible());
    QTest::qWait(150);
    // Checked only while the delay has not passed: a loaded machine may be past it by now.
    if (shown.elapsed() < 300)
        EXPECT_EQ(fade.opacity(), 0) << "faded in before the delay";
    ASSERT_TRUE(waitFor([&] { return fade.opacity() == 1; }));

    fade.setShown(false);
    EXPECT_TRUE(floating->isVisible());
    ASSERT_TRUE(waitFor([&] { return !floating->isVisible(); }));
    EXPECT_EQ(fade.opacity(), 0);

    // Shown again before the delay ran out after a quick hide: still ends up shown.
    fade.setShown(true);
    fade.setShown(false);
    fade.setShown(true);
    ASSERT_TRUE(waitFor([&] { return fade.opacity() == 1; }));
    EXPECT_TRUE(floating->isVisible());
}

TEST(DropHighlightTests, TintsTheAreaOutlinesItAndLetsClicksThrough)
{
    DropHighlight highlight("Drop photos to add them", 12);
    highlight.resize(300, 160);
    EXPECT_TRUE(highlight.testAttribute(Qt::WA_TransparentForMouseEvents));
    highlight.setShown(true);
    const FadeTransition* fade = highlight.findChild<FadeTransition*>();
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(waitFor([&] { return fade->opacity() == 1; })); // fully faded in

    QImage image(highlight.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    highlight.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QColor tint = tintColor(highlight.palette());
    // Along the left edge, 1 px in, the dashed outline alternates solid tint and the faint wash
    // of the gaps; inside, away from the label, there is only the wash.
    int dashes = 0;
    int gaps = 0;
    for (int y = 20; y < 140; ++y) {
        const QColor edge = image.pixelColor(1, y);
        if (edge.alpha() == 255 && qAbs(edge.blue() - tint.blue()) <= 6 && qAbs(edge.red() - tint.red()) <= 6)
            ++dashes;
        else if (qAbs(edge.alphaF() - DropHighlight::fillOpacity) < 0.02)
            ++gaps;
    }
    EXPECT_GT(dashes, 40);
    EXPECT_GT(gaps, 10);
    const QColor inside = image.pixelColor(30, 30);
    EXPECT_NEAR(inside.alphaF(), DropHighlight::fillOpacity, 0.02);
}
