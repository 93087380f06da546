// The position menu on its own: which place it shows for a point (exactly, with no tolerance),
// "Custom" only while the point is at none of them, and what choosing an item moves and commits.

#include "PositionMenu.h"

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Builds a position menu over a start point, records every point its move callback receives, and
// counts commits. The moves and commits fields are declared before the menu, so they exist before
// the menu that calls into them.
struct PositionMenuFixture {
    explicit PositionMenuFixture(PhotoPoint start)
        : menu(
            QStringLiteral("Position"), start, QStringLiteral("caption.position"),
            [this](const PhotoPoint& point) { moves.append(point); }, [this] { ++commits; })
    {
    }
    // Lists the menu's entries in order, writing any entry without item data, such as the
    // separator, as "—".
    QStringList items() const
    {
        QStringList texts;
        for (int index = 0; index < menu.count(); ++index)
            texts << (menu.itemData(index).isValid() ? menu.itemText(index) : QStringLiteral("—"));
        return texts;
    }
    QList<PhotoPoint> moves;
    int commits = 0;
    PositionMenu menu;
};

// The nine places in rows from top to bottom, each row from left to right.
const QStringList anchorNames { QStringLiteral("Top Left"), QStringLiteral("Top"), QStringLiteral("Top Right"),
    QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"), QStringLiteral("Bottom Left"),
    QStringLiteral("Bottom"), QStringLiteral("Bottom Right") };

} // namespace

// Going by the cases, the places sit at x of 0.15, 0.5 or 0.85 and y of 0.12, 0.5 or 0.9. A point
// off by 1e-7, such as (0.5, 0.5000001), is already Custom, because matching has no tolerance.
TEST(PositionMenuTests, ShowsThePlaceAtThePointAndCustomForAnyOther)
{
    const struct {
        PhotoPoint point;
        const char* id;
        const char* shown;
    } cases[] = {
        { { 0.5, 0.9 }, "bottom", "Bottom" },
        { { 0.85, 0.12 }, "top-right", "Top Right" },
        { { 0.5, 0.5 }, "center", "Center" },
        { { 0.15, 0.9 }, "bottom-left", "Bottom Left" },
        { { 0.5, 0.5000001 }, "custom", "Custom" },
        { { 0.12, 0.15 }, "custom", "Custom" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The anchor is worked out statically, without a menu, and agrees with what a menu built
        // on that point shows.
        EXPECT_EQ(PositionMenu::anchor(c.point), QString::fromLatin1(c.id));
        PositionMenuFixture f(c.point);
        EXPECT_EQ(f.menu.currentText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(f.menu.selection(), QString::fromLatin1(c.id));
        // "Custom" follows the nine places, below a separator, only while it is what is shown.
        QStringList expected = anchorNames;
        if (QLatin1String(c.id) == QLatin1String("custom"))
            expected << QStringLiteral("—") << QStringLiteral("Custom");
        EXPECT_EQ(f.items(), expected);
    }
    PositionMenuFixture f({ 0.5, 0.9 });
    // The object name is the given id with "corvia." before it, and the accessible name is the
    // title.
    EXPECT_EQ(f.menu.objectName(), QStringLiteral("corvia.caption.position"));
    EXPECT_EQ(f.menu.accessibleName(), QStringLiteral("Position"));
}

TEST(PositionMenuTests, ChoosingAnotherPlaceMovesThePointExactlyThereAndCommitsOnce)
{
    // The menu starts at Custom, so choosing Top is a real change. It moves once to exactly (0.5,
    // 0.12), commits once, and drops the Custom entry.
    PositionMenuFixture f({ 0.5, 0.5000001 });
    f.menu.choose(QStringLiteral("top"));
    ASSERT_EQ(f.moves.size(), 1);
    EXPECT_EQ(f.moves[0], (PhotoPoint { 0.5, 0.12 }));
    EXPECT_EQ(f.menu.point(), (PhotoPoint { 0.5, 0.12 }));
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.menu.currentText(), QStringLiteral("Top"));
    EXPECT_EQ(f.items(), anchorNames) << "Custom goes once the point is at a place";

    // A user's pick in the menu goes the same way.
    f.menu.activated(f.menu.findData(QStringLiteral("bottom-right")));
    EXPECT_EQ(f.menu.point(), (PhotoPoint { 0.85, 0.9 }));
    EXPECT_EQ(f.commits, 2);
}

TEST(PositionMenuTests, ChoosingTheShownPlaceOrCustomDoesNothing)
{
    // The rows cover choosing the place already shown, Custom from a custom point, Custom from a
    // place, and an unknown id. No row moves, commits or changes the shown text.
    const struct {
        PhotoPoint start;
        const char* chosen;
    } cases[] = {
        { { 0.5, 0.9 }, "bottom" },
        { { 0.3, 0.3 }, "custom" },
        { { 0.5, 0.9 }, "custom" },
        { { 0.5, 0.9 }, "nowhere" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        PositionMenuFixture f(c.start);
        const QString shown = f.menu.currentText();
        f.menu.choose(QString::fromLatin1(c.chosen));
        EXPECT_TRUE(f.moves.isEmpty());
        EXPECT_EQ(f.commits, 0);
        EXPECT_EQ(f.menu.point(), c.start);
        EXPECT_EQ(f.menu.currentText(), shown);
    }
}

TEST(PositionMenuTests, ShowingAPointFromOutsideMovesAndCommitsNothing)
{
    PositionMenuFixture f({ 0.5, 0.9 });
    // setPoint only updates what is shown. (0.4, 0.8) matches no place and shows Custom. (0.15,
    // 0.12) is Top Left and removes the Custom entry, with no move and no commit.
    f.menu.setPoint({ 0.4, 0.8 });
    EXPECT_EQ(f.menu.currentText(), QStringLiteral("Custom"));
    f.menu.setPoint({ 0.15, 0.12 });
    EXPECT_EQ(f.menu.currentText(), QStringLiteral("Top Left"));
    EXPECT_EQ(f.items(), anchorNames);
    EXPECT_TRUE(f.moves.isEmpty());
    EXPECT_EQ(f.commits, 0);
}
