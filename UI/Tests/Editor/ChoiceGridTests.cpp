// The choice grid's column rule and placement, on items of known heights.

#include "ChoiceGrid.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace corvia;

namespace {

// An item that asks for a fixed height whatever width it gets.
class Box : public QWidget {
public:
    explicit Box(int height, QWidget* parent)
        : QWidget(parent)
        , m_height(height)
    {
    }
    QSize sizeHint() const override { return { 30, m_height }; }

private:
    int m_height;
};

struct ChoiceGridFixture {
    QWidget host;
    ChoiceGrid* grid = new ChoiceGrid(80, 6, 10, &host);
    QList<Box*> boxes;

    explicit ChoiceGridFixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            boxes.append(new Box(20 + i, &host));
            grid->addWidget(boxes.last());
        }
    }
    QList<QRect> placed(int width)
    {
        grid->setGeometry(QRect(0, 0, width, 1000));
        QList<QRect> rects;
        for (Box* box : boxes)
            rects.append(box->geometry());
        return rects;
    }
};

} // namespace

TEST(ChoiceGridTests, ColumnsTieGivesTheExtraColumn)
{
    ChoiceGridFixture f(5);
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double width;
        int count;
        int expected;
    } cases[] = {
        { 200, 5, 2 },
        { 252, 5, 3 }, // 3 × 80 + 2 × 6
        { 251, 5, 2 },
        { 80, 5, 1 },
        { 79, 5, 1 },
        { 10000, 5, 5 },
        { 0, 5, 5 },
        { -1, 5, 5 },
        { infinity, 5, 5 },
        { std::numeric_limits<double>::quiet_NaN(), 5, 5 },
        { 200, 0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.grid->columns(c.width, c.count), c.expected) << c.width << " " << c.count;
    EXPECT_EQ(ChoiceGrid(0, 6, 10).columns(200, 5), 1);
}

TEST(ChoiceGridTests, PlacesRowsOfEqualCellsFromTheLeft)
{
    ChoiceGridFixture f(5);
    const QList<QRect> rects = f.placed(200);
    // 2 columns of 97, rows of 2, 2 and 1 items, each row as high as its tallest item.
    const QList<QRect> expected { { 0, 0, 97, 21 }, { 103, 0, 97, 21 }, { 0, 31, 97, 23 }, { 103, 31, 97, 23 },
        { 0, 64, 97, 24 } };
    EXPECT_EQ(rects, expected);
    EXPECT_EQ(f.grid->heightForWidth(200), 21 + 10 + 23 + 10 + 24);
    EXPECT_EQ(f.grid->heightForWidth(252), 22 + 10 + 24);

    // Offered no width, every item shares one row of zero-wide cells.
    for (const QRect& rect : f.placed(0)) {
        EXPECT_EQ(rect.top(), 0);
        EXPECT_EQ(rect.width(), 0);
    }
    // Unbounded, the grid asks for one row of minimum-width cells: 5 × 86 − 6.
    EXPECT_EQ(f.grid->sizeHint(), QSize(424, 24));
}

TEST(ChoiceGridTests, AnEmptyGridIsNothing)
{
    ChoiceGridFixture f(0);
    EXPECT_EQ(f.grid->sizeHint(), QSize(0, 0));
    EXPECT_EQ(f.grid->heightForWidth(200), 0);
    f.placed(200);
}
