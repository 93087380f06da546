/*
 * Tests the screen layer. It covers the exact string form of HalcyraSheet and the monogram grey.
 * It checks how halcyraScreen picks a title from the nearest account object in the widget tree and
 * drops it inside a settings pane, and how HalcyraEnvironment resolves each value from the nearest
 * ancestor that sets it. It also checks how readable side margins follow the measured width and
 * the font, and that HalcyraLabeledContent is read as one accessible element. IdleHalcyra supplies
 * account objects for a given app identifier.
 */
#include "HalcyraUITesting.h"

#include "HalcyraCatalog.h"
#include "HalcyraEnvironment.h"
#include "HalcyraLabeledContent.h"
#include "HalcyraScreen.h"
#include "HalcyraSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace HalcyraUI;
using HalcyraUITesting::IdleHalcyra;

TEST(HalcyraSheetTest, RawValuesAreExact)
{
    // Parsing is exact: case matters, no trimming is done, and the empty string has no sheet.
    const std::pair<QString, std::optional<HalcyraSheet>> cases[] = {
        { QStringLiteral("signIn"), HalcyraSheet::signIn },
        { QStringLiteral("account"), HalcyraSheet::account },
        { QStringLiteral("apps"), HalcyraSheet::apps },
        { QStringLiteral("signin"), std::nullopt },
        { QStringLiteral("Account"), std::nullopt },
        { QStringLiteral("apps "), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [raw, sheet] : cases) {
        EXPECT_EQ(sheetFromString(raw), sheet) << raw.toStdString();
        // Only parsed values are converted back, and they must reproduce the original text.
        if (sheet) {
            EXPECT_EQ(toString(*sheet), raw);
        }
    }
}

TEST(HalcyraSheetTest, MonogramIsAnOpaqueMidGrey)
{
    // The grey must be RGB, fully opaque, with red within 1e-4 of 0.45 and all three channels
    // exactly equal.
    const QColor grey = HalcyraLayout::monogram();
    EXPECT_EQ(grey.spec(), QColor::Rgb);
    EXPECT_NEAR(grey.redF(), 0.45, 1e-4);
    EXPECT_EQ(grey.redF(), grey.greenF());
    EXPECT_EQ(grey.greenF(), grey.blueF());
    EXPECT_EQ(grey.alphaF(), 1.0);
}

// Titles come from the host's account object, nearest value first, and vanish in the settings
// pane.
TEST(HalcyraScreenTest, TitleFollowsTheHostApp)
{
    // One account object carries the catalog's account-app identifier and the other is an ordinary
    // app, because the titles differ between the two.
    IdleHalcyra accountApp(HalcyraKit::HalcyraCatalog::accountApp().id);
    IdleHalcyra corvia(QStringLiteral("corvia"));
    struct Case {
        HalcyraSheet sheet;
        HalcyraKit::Halcyra* halcyra;
        QString title;
    };
    // Sign-in reads the same for both apps. Account and apps screens use short titles only under
    // the account app, and with no account object at all the apps screen reads as it does for the
    // other app.
    const Case cases[] = {
        { HalcyraSheet::signIn, accountApp.halcyra.get(), QStringLiteral("Sign In to Halcyra") },
        { HalcyraSheet::signIn, corvia.halcyra.get(), QStringLiteral("Sign In to Halcyra") },
        { HalcyraSheet::account, accountApp.halcyra.get(), QStringLiteral("Account") },
        { HalcyraSheet::account, corvia.halcyra.get(), QStringLiteral("Halcyra") },
        { HalcyraSheet::apps, accountApp.halcyra.get(), QStringLiteral("Apps") },
        { HalcyraSheet::apps, corvia.halcyra.get(), QStringLiteral("Vexlo Apps") },
        { HalcyraSheet::apps, nullptr, QStringLiteral("Vexlo Apps") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QWidget host;
        // A farther host with the other app must not win over the nearer one.
        HalcyraEnvironment::setHalcyra(
            &host, c.halcyra == corvia.halcyra.get() ? accountApp.halcyra.get() : corvia.halcyra.get());
        auto* pane = new QWidget(&host);
        HalcyraEnvironment::setHalcyra(pane, c.halcyra);
        auto* content = new QWidget(pane);
        // The chrome's title is also written as the content's window title.
        const HalcyraScreenChrome* chrome = halcyraScreen(content, c.sheet);
        EXPECT_EQ(chrome->title(), c.title);
        EXPECT_EQ(content->windowTitle(), c.title);
    }
}

TEST(HalcyraScreenTest, SettingsPaneHasNoTitle)
{
    IdleHalcyra corvia(QStringLiteral("corvia"));
    QWidget pane;
    HalcyraEnvironment::setHalcyra(&pane, corvia.halcyra.get());
    // Inside a settings pane, the title is nullopt and the window title stays empty.
    HalcyraEnvironment::setIsSettingsPane(&pane, true);
    auto* content = new QWidget(&pane);
    const HalcyraScreenChrome* chrome = halcyraScreen(content, HalcyraSheet::account);
    EXPECT_EQ(chrome->title(), std::nullopt);
    EXPECT_TRUE(content->windowTitle().isEmpty());

    // Moved out of the pane into a window of its own, the screen takes its title.
    QWidget window;
    HalcyraEnvironment::setHalcyra(&window, corvia.halcyra.get());
    // Reparenting alone makes the chrome recompute its title; nothing is called on it.
    content->setParent(&window);
    EXPECT_EQ(content->windowTitle(), QStringLiteral("Halcyra"));
}

TEST(HalcyraScreenTest, NearestValueWinsEachOnItsOwn)
{
    QWidget outer;
    // The outer widget sets three values; the inner widget overrides only dismissesWhenDone. The
    // leaf therefore reads false from inner, the settings-pane flag from outer, and no account
    // object, since none was set.
    HalcyraEnvironment::setDismissesWhenDone(&outer, true);
    HalcyraEnvironment::setIsSettingsPane(&outer, true);
    int dismissed = 0;
    bool presented = true;
    HalcyraEnvironment::setDismiss(&outer, { [&] { ++dismissed; }, [&] { return presented; } });
    auto* inner = new QWidget(&outer);
    HalcyraEnvironment::setDismissesWhenDone(inner, false);
    auto* leaf = new QWidget(inner);

    EXPECT_FALSE(HalcyraEnvironment::dismissesWhenDone(leaf));
    EXPECT_TRUE(HalcyraEnvironment::isSettingsPane(leaf));
    EXPECT_EQ(HalcyraEnvironment::halcyra(leaf), nullptr);

    // The dismiss action runs its callback only while the presented check returns true, so the
    // second call after `presented` turns false leaves the count at 1.
    const auto dismiss = HalcyraEnvironment::dismiss(leaf);
    ASSERT_TRUE(dismiss);
    (*dismiss)();
    presented = false;
    (*dismiss)();
    EXPECT_EQ(dismissed, 1);

    // A widget with no ancestors gets the defaults: both flags false and no dismiss action.
    QWidget alone;
    EXPECT_FALSE(HalcyraEnvironment::dismissesWhenDone(&alone));
    EXPECT_FALSE(HalcyraEnvironment::isSettingsPane(&alone));
    EXPECT_FALSE(HalcyraEnvironment::dismiss(&alone));
}

TEST(HalcyraScreenTest, AccountObjectGoneReadsAsNone)
{
    // The host outlives the account object; once IdleHalcyra is destroyed, the lookup reads null.
    QWidget host;
    {
        IdleHalcyra corvia(QStringLiteral("corvia"));
        HalcyraEnvironment::setHalcyra(&host, corvia.halcyra.get());
        EXPECT_EQ(HalcyraEnvironment::halcyra(&host), corvia.halcyra.get());
    }
    EXPECT_EQ(HalcyraEnvironment::halcyra(&host), nullptr);
}

// Wide content gets side margins that leave the readable width between them; narrow content
// keeps its own margins. The width is taken from every resize, starting from 0.
TEST(HalcyraScreenTest, ReadableMarginFollowsTheWidth)
{
    QWidget content;
    auto* layout = new QVBoxLayout(&content);
    layout->setContentsMargins(16, 10, 16, 10);
    const HalcyraScreenChrome* chrome = halcyraScreen(&content, HalcyraSheet::account);
    // Before any resize, the measured width is 0 and the layout keeps its own margins.
    EXPECT_EQ(chrome->measuredWidth(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(16, 10, 16, 10));

    // The readable width is 560. 800 gives (800 − 560) / 2 = 120, and 1000 gives 220. The switch
    // lies just past 600: at 600, half the excess is 20, yet the layout's own 16 is kept, while
    // 601 (half excess 20.5) expects 21 and 602 expects 21.
    const std::pair<int, int> cases[] = { { 800, 120 }, { 600, 16 }, { 601, 21 }, { 0, 16 }, { 1000, 220 },
        { 560 + 2 * 20, 16 }, { 560 + 2 * 21, 21 } };
    for (const auto& [width, margin] : cases) {
        SCOPED_TRACE(width);
        content.resize(width, 300);
        // Any events already posted are delivered first, so the explicit resize event below is the
        // last width the chrome sees.
        QCoreApplication::sendPostedEvents();
        QResizeEvent resize(QSize(width, 300), QSize());
        QCoreApplication::sendEvent(&content, &resize);
        EXPECT_EQ(chrome->horizontalMargin(), margin);
        // Only the left and right margins change; the top and bottom 10 are kept.
        EXPECT_EQ(layout->contentsMargins(), QMargins(margin, 10, margin, 10));
    }
}

TEST(HalcyraScreenTest, ReadableWidthGrowsWithTheFont)
{
    QWidget content;
    content.setContentsMargins(8, 0, 8, 0);
    const HalcyraScreenChrome* chrome = halcyraScreen(&content, HalcyraSheet::signIn);
    QFont larger = QApplication::font();
    larger.setPixelSize(QFontInfo(QApplication::font()).pixelSize() * 2);
    content.setFont(larger);
    // Doubling the font's pixel size doubles the readable width to 1120. 1160 = 1120 + 2 × 20
    // keeps the widget's own 8, 1200 gives (1200 − 1120) / 2 = 40, and 1400 gives 140.
    EXPECT_DOUBLE_EQ(chrome->readable(), 1120);
    const std::pair<int, int> cases[] = { { 800, 8 }, { 1160, 8 }, { 1200, 40 }, { 1400, 140 } };
    for (const auto& [width, margin] : cases) {
        QResizeEvent resize(QSize(width, 300), QSize());
        content.resize(width, 300);
        QCoreApplication::sendEvent(&content, &resize);
        EXPECT_EQ(content.contentsMargins(), QMargins(margin, 0, margin, 0)) << width;
    }
}

TEST(HalcyraScreenTest, NegativeWidthKeepsDefaults)
{
    // A negative width yields no margin, so the defaults stay, while 800 against 560 yields 120.
    EXPECT_EQ(HalcyraScreenChrome::readableMargin(-400, 560), std::nullopt);
    EXPECT_EQ(HalcyraScreenChrome::readableMargin(800, 560), 120);
}

TEST(HalcyraLabeledContentTest, AccessibilityReadsOneElement)
{
    QWidget window;
    // The value is given as markup-like text and must come back through accessibility as the
    // literal string.
    auto* row = new HalcyraLabeledContent(QStringLiteral("Email"), QStringLiteral("<b>ada@example.com</b>"), &window);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Email"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("<b>ada@example.com</b>"));
    EXPECT_EQ(element->childCount(), 0);
    // setValue updates the already-queried interface; there is no need to query again.
    row->setValue(QStringLiteral("bo@example.com"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("bo@example.com"));
}
