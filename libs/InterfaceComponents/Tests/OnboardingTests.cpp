/*
 * Tests the onboarding views through their geometry, fonts, colours, shortcuts and rendered
 * pixels. For the page it checks how the hero, title, message and content are stacked, spaced and
 * width-limited. It also checks the symbol circle's colour, the three button kinds' names,
 * shortcuts and looks, and that their keys run their callbacks. The back button's mirroring and
 * corner placement, the bar's spacing and the feature row's columns are covered too. Most expected
 * numbers are layout constants written out directly, so any change to a spacing or size breaks a
 * test here.
 */
#include "BalancedLines.h"
#include "ButtonStyles.h"
#include "InterfaceComponentsTestCeiling.h"
#include "OnboardingBackButton.h"
#include "OnboardingBar.h"
#include "OnboardingFeatureRow.h"
#include "OnboardingPage.h"
#include "OnboardingPrimaryButton.h"
#include "OnboardingSymbol.h"
#include "OnboardingWayPastButton.h"
#include "SymbolView.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace InterfaceComponents;

namespace {

// The key tests depend on shortcuts reaching the window, so this waits until the window is active,
// not merely exposed.
void showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST(OnboardingPage, stacksHeroTitleMessageAndContentWithTheirSpacing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* content = new QLabel("Content");
    // The third argument becomes the column's object name, and the title doubles as its accessible
    // name.
    auto* page = new OnboardingPage("Welcome to Corvia", "Product photos ready for your listings in a few clicks.",
        "onboarding-welcome", new OnboardingSymbol("sparkles"), content);
    layout->addWidget(page);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget* column = page->column();
    EXPECT_EQ(column->objectName(), "onboarding-welcome");
    EXPECT_EQ(column->accessibleName(), "Welcome to Corvia");
    EXPECT_EQ(page->titleLabel()->text(), "Welcome to Corvia");
    EXPECT_TRUE(page->titleLabel()->font().bold());
    EXPECT_EQ(page->titleLabel()->font().pixelSize(), 26);
    EXPECT_EQ(page->messageLabel()->font().pixelSize(), 15);
    // The message is drawn in the window text colour at about 72 % opacity.
    EXPECT_NEAR(page->messageLabel()->palette().color(QPalette::WindowText).alphaF(), 0.72, 0.01);

    // At most 540 wide, centred in the window; the message at most 420, centred in the page.
    const int middle = window.rect().center().x();
    // The window is 800 wide, which is more than the 540 limit, so the column stays at 540 and is
    // centred on x = 400. The message line block, hero and column all share that centre.
    EXPECT_EQ(column->width(), 540);
    EXPECT_EQ(column->mapTo(&window, column->rect().center()).x(), middle);
    EXPECT_EQ(page->messageLines()->width(), 420);
    EXPECT_EQ(page->messageLines()->mapTo(&window, page->messageLines()->rect().center()).x(), middle);
    EXPECT_EQ(page->hero()->mapTo(&window, page->hero()->rect().center()).x(), middle);
    // Narrower than the column's maximum, the column takes the whole width.
    window.resize(400, 600);
    QApplication::processEvents();
    // At 400 wide the window is below the 540 limit, so the column fills the page.
    EXPECT_EQ(column->width(), page->width());

    // QRect::bottom() is inclusive, so bottom() + 1 is the first row below. The gaps are 20 after
    // the hero, 8 after the title and 24 before the content, all measured at the narrower width.
    EXPECT_EQ(page->titleLines()->y(), page->hero()->geometry().bottom() + 1 + 20);
    EXPECT_EQ(page->messageLines()->y(), page->titleLines()->geometry().bottom() + 1 + 8);
    EXPECT_EQ(content->y(), page->messageLines()->geometry().bottom() + 1 + 24);
}

TEST(OnboardingSymbol, circleTakesItsColourOrTheTint)
{
    OnboardingSymbol tinted("person.crop.circle");
    OnboardingSymbol coloured("lock.fill", QColor(Qt::darkGreen));
    EXPECT_EQ(tinted.circleColor(), tinted.palette().color(QPalette::Highlight));
    EXPECT_EQ(coloured.circleColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(tinted.size(), QSize(80, 80));

    // The circle is painted in that colour (sampled away from the glyph).
    const QImage image = coloured.grab().toImage();
    // The point (40, 6) is near the top centre of the 80 × 80 circle, away from the glyph, so it
    // shows the plain circle colour.
    EXPECT_EQ(QColor(image.pixel(40, 6)), QColor(Qt::darkGreen));
}

TEST(OnboardingButtons, shortcutsAndIdentifiers)
{
    OnboardingPrimaryButton primary("Continue", "onboarding-continue", {});
    EXPECT_EQ(primary.objectName(), "onboarding-continue");
    EXPECT_EQ(primary.shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(buttonLook(&primary), ButtonLook::borderedProminent);
    // The hint must be at least 160 + 28 = 188 px wide.
    EXPECT_GE(primary.sizeHint().width(), 160 + 2 * 14);

    OnboardingBackButton back("onboarding-back", {});
    EXPECT_EQ(back.objectName(), "onboarding-back");
    EXPECT_EQ(back.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    EXPECT_EQ(back.toolTip(), "Back");
    EXPECT_EQ(back.accessibleName(), "Back");
    EXPECT_EQ(buttonLook(&back), ButtonLook::glass);
    // An equal width and height shows that the back button is drawn as a circle.
    EXPECT_EQ(back.sizeHint().width(), back.sizeHint().height());

    OnboardingWayPastButton notNow("Not Now", "onboarding-not-now", OnboardingWayPastButton::Cancels::no, {});
    OnboardingWayPastButton skip("Skip", "onboarding-skip", OnboardingWayPastButton::Cancels::yes, {});
    EXPECT_TRUE(notNow.shortcut().isEmpty());
    EXPECT_EQ(skip.shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(skip.text(), "Skip");
    EXPECT_EQ(buttonLook(&skip), ButtonLook::glass);
    // Skip takes the glass look with its tint cleared, so per labelColor its label uses
    // WindowText.
    EXPECT_TRUE(isTintCleared(&skip));
}

TEST(OnboardingButtons, keysActivateTheirButtons)
{
    QWidget window;
    int continued = 0, wentBack = 0, skipped = 0;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new OnboardingPrimaryButton("Continue", "continue", [&] { ++continued; }));
    layout->addWidget(new OnboardingBackButton("back", [&] { ++wentBack; }));
    layout->addWidget(
        new OnboardingWayPastButton("Skip", "skip", OnboardingWayPastButton::Cancels::yes, [&] { ++skipped; }));
    showActive(&window);

    // Return goes to the primary button, Ctrl+[ to back and Escape to skip. Each callback must run
    // exactly once, within the hang ceiling.
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return continued == 1 && wentBack == 1 && skipped == 1; },
        InterfaceComponentsTesting::hangCeilingMilliseconds));
}

TEST(OnboardingButtons, twoCancellingButtonsCompeteForEscape)
{
    QWidget window;
    int skipped = 0;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(
        new OnboardingWayPastButton("Skip", "skip", OnboardingWayPastButton::Cancels::yes, [&] { ++skipped; }));
    layout->addWidget(
        new OnboardingWayPastButton("Later", "later", OnboardingWayPastButton::Cancels::yes, [&] { ++skipped; }));
    showActive(&window);

    // Both buttons bind Escape in one window and neither action runs. The 200 ms wait gives a
    // wrongly fired action time to show.
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::qWait(200);
    EXPECT_EQ(skipped, 0);
}

TEST(OnboardingBackButton, chevronMirrorsInRightToLeftLayouts)
{
    OnboardingBackButton leftToRight("back", {});
    OnboardingBackButton rightToLeft("back", {});
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    leftToRight.resize(leftToRight.sizeHint());
    rightToLeft.resize(rightToLeft.sizeHint());

    const QImage ltr = leftToRight.grab().toImage();
    const QImage rtl = rightToLeft.grab().toImage();
    EXPECT_NE(ltr, rtl);

    // The glass circle is symmetric, so the right-to-left button is the mirror image of the
    // left-to-right one, give or take edge smoothing.
    const QImage mirrored = ltr.mirrored(true, false);
    // A pixel counts as different when its summed RGB difference exceeds 60. Fewer than 1 in 50
    // pixels may differ, which allows for edge smoothing.
    int different = 0;
    for (int y = 0; y < rtl.height(); ++y)
        for (int x = 0; x < rtl.width(); ++x) {
            const QColor a = rtl.pixelColor(x, y), b = mirrored.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 60)
                ++different;
        }
    EXPECT_LT(different, rtl.width() * rtl.height() / 50);
}

TEST(OnboardingBack, placesTheControlAtTheTopLeadingCorner)
{
    QWidget host;
    host.resize(600, 400);
    auto* back = new OnboardingBackButton("back", {});
    // The back button lands 16 px in from the leading edge and 28 + 16 = 44 px down.
    onboardingBack(&host, 28, back);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(back->parentWidget(), &host);
    EXPECT_EQ(back->pos(), QPoint(16, 28 + 16));

    host.setLayoutDirection(Qt::RightToLeft);
    // In a right-to-left layout only x mirrors, to 600 − 16 − width; y stays 44.
    EXPECT_EQ(back->pos(), QPoint(600 - 16 - back->width(), 44));
    host.resize(500, 400);
    // After a resize the button follows the new right edge, 500 − 16 − 1 = 483, because right() is
    // inclusive.
    EXPECT_EQ(back->geometry().right(), 500 - 16 - 1);
}

TEST(OnboardingBar, spacesItsViewsAndMakesControlsLarge)
{
    auto* leading = new OnboardingBackButton("back", {});
    auto* trailing = new OnboardingPrimaryButton("Continue", "continue", {});
    OnboardingBar bar(leading, trailing);
    // The bar is 28 + 2 × 16 = 60 high at minimum. The large control size is applied to views
    // passed in, without the test setting it.
    EXPECT_EQ(bar.minimumHeight(), 28 + 2 * 16);
    EXPECT_EQ(controlSize(leading), ControlSize::large);
    // At the minimum width the flexible spacer is at its smallest, so the gap below is exact.
    bar.resize(bar.minimumSizeHint().width(), 80);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(leading->x(), 16);
    // At its narrowest the gap between the views is spacing, spacer, spacing.
    EXPECT_EQ(trailing->x() - leading->geometry().right() - 1, 12 + 12 + 12);
    EXPECT_EQ(bar.width() - trailing->geometry().right() - 1, 16);
    EXPECT_EQ(leading->geometry().center().y(), trailing->geometry().center().y());
}

TEST(OnboardingFeatureRow, readsAsOneElementWithItsSymbolColumn)
{
    OnboardingFeatureRow row("wand.and.stars", "Clean backgrounds", "Corvia cuts out the product for you.");
    // heightForWidth can return a non-positive value when the row has no height-for-width, so 60
    // is used then.
    row.resize(400, row.heightForWidth(400) > 0 ? row.heightForWidth(400) : 60);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    // The title and detail are joined with ", " into one accessible name.
    EXPECT_EQ(row.accessibleName(), "Clean backgrounds, Corvia cuts out the product for you.");
    EXPECT_EQ(row.symbolView()->width(), 36);
    EXPECT_EQ(row.symbolView()->glyphSize(), 28);
    // The title starts after the 36 px symbol column plus a 14 px gap, at x = 50.
    EXPECT_EQ(row.titleLabel()->x(), 36 + 14);
    EXPECT_EQ(row.detailLabel()->y(), row.titleLabel()->geometry().bottom() + 1 + 2);
    EXPECT_EQ(row.symbolView()->y(), 0);
}

} // namespace
