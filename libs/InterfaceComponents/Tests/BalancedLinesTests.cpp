#include "BalancedLines.h"
#include "BalancedLinesLayout.h"

#include <QLabel>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using InterfaceComponents::BalancedLines;
using InterfaceComponents::BalancedLinesLayout;

namespace {

// A text of `length` pixels of evenly sized words, each `word` pixels with its space, broken
// greedily: the number of lines at a width, times a line height of 20.
std::function<qreal(qreal)> wordsModel(int length, int word)
{
    return [=](qreal width) {
        const int perLine = qMax(1, int(std::floor(width / word)));
        const int words = (length + word - 1) / word;
        return qreal((words + perLine - 1) / perLine) * 20;
    };
}

TEST(BalancedLinesWidth, followsTheSearchAndItsTolerances)
{
    struct Case {
        const char* name;
        int length, word;
        qreal available, expected;
    };
    const Case cases[] = {
        // One line that fits easily stays one line at 80 %, rounded up.
        { "shortLine", 100, 10, 500, 400 },
        { "eightyPercentRoundsUp", 100, 10, 333, 267 },
        // 250 px of 10 px words in 3 lines at 100 px; 90 px would need 3 lines too, 80 px 4:
        // the narrowest width of 3 lines is 90, within one pixel.
        { "threeLines", 250, 10, 100, 90 },
        // 25 words of 12 px at 200 px: 2 lines; the narrowest two-line width is 13 words = 156,
        // below 80 %, so 160 is returned.
        { "neverBelowEightyPercent", 300, 12, 200, 160 },
        // 21 words of 10 px at 210 px: one line; any narrower needs two.
        { "exactFitKeepsFullWidth", 210, 10, 210, 210 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qreal width = BalancedLinesLayout::width(wordsModel(c.length, c.word), c.available);
        EXPECT_EQ(width, c.expected);
        const auto height = wordsModel(c.length, c.word);
        EXPECT_LE(height(width), height(c.available) + 0.5);
    }
}

TEST(BalancedLinesWidth, noBalancingForTinyOrInvalidWidths)
{
    int measured = 0;
    const auto counting = [&](qreal) {
        ++measured;
        return 20.0;
    };
    EXPECT_EQ(BalancedLinesLayout::width(counting, 1), 1);
    EXPECT_EQ(BalancedLinesLayout::width(counting, 0.5), 0.5);
    EXPECT_EQ(BalancedLinesLayout::width(counting, -10), -10);
    EXPECT_TRUE(std::isnan(BalancedLinesLayout::width(counting, std::numeric_limits<qreal>::quiet_NaN())));
    EXPECT_EQ(measured, 0);
}

QLabel* wrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    return label;
}

// Natural widths of the lines `text` breaks into at `width`, in the label's font.
QList<qreal> lineWidths(const QLabel* label, int width)
{
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<qreal> widths;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widths.append(line.naturalTextWidth());
    }
    layout.endLayout();
    return widths;
}

TEST(BalancedLines, oneLineTitleIsLaidOutAtEightyPercentCentred)
{
    BalancedLines lines(wrappedLabel("Welcome"));
    lines.resize(500, lines.heightForWidth(500));
    lines.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lines));

    const QRect text = lines.content()->geometry();
    EXPECT_EQ(text.width(), 400);
    EXPECT_EQ(text.left(), 50);
    EXPECT_EQ(text.top(), 0);
    EXPECT_EQ(lines.heightForWidth(500), lines.content()->heightForWidth(500));
}

TEST(BalancedLines, paragraphKeepsItsLineCountAtANarrowerWidthWithEvenerLines)
{
    auto* label = wrappedLabel("Corvia keeps your originals untouched and saves every edit as a "
                               "recipe, so you can go back at any time.");
    BalancedLines lines(label);
    // A width at which the paragraph needs three lines and the last one is short.
    const int available = 330;
    const QList<qreal> atFull = lineWidths(label, available);
    ASSERT_EQ(atFull.size(), 3);
    ASSERT_LT(atFull.last(), atFull.first() * 0.6);

    const int balanced = BalancedLinesLayout::width(lines.balancedLayout()->itemAt(0), available);
    EXPECT_LT(balanced, available);
    EXPECT_GE(balanced, int(std::ceil(available * 0.8)));
    EXPECT_EQ(label->heightForWidth(balanced), label->heightForWidth(available));
    // Within one pixel of the narrowest width that keeps three lines.
    EXPECT_GT(label->heightForWidth(balanced - 2), label->heightForWidth(available));

    const QList<qreal> atBalanced = lineWidths(label, balanced);
    ASSERT_EQ(atBalanced.size(), 3);
    const auto spread = [](const QList<qreal>& widths) {
        return *std::max_element(widths.begin(), widths.end()) - *std::min_element(widths.begin(), widths.end());
    };
    EXPECT_LT(spread(atBalanced), spread(atFull));

    // The widget claims the full width and reports the height at the balanced width.
    lines.resize(available, lines.heightForWidth(available));
    lines.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lines));
    EXPECT_EQ(label->geometry().width(), balanced);
    EXPECT_EQ(label->geometry().center().x(), QRect(0, 0, available, 1).center().x());
    EXPECT_EQ(lines.heightForWidth(available), label->heightForWidth(balanced));
}

TEST(BalancedLinesLayout, unboundedProposalIsTheTextsOwnSize)
{
    auto* label = wrappedLabel("A title that would wrap somewhere");
    BalancedLines lines(label);
    EXPECT_EQ(lines.balancedLayout()->sizeHint(), label->sizeHint());
}

TEST(BalancedLinesLayout, measuresAndPlacesOnlyTheFirstItem)
{
    QWidget host;
    auto* layout = new BalancedLinesLayout(&host);
    EXPECT_EQ(layout->sizeHint(), QSize(0, 0));
    EXPECT_EQ(layout->heightForWidth(300), 0);

    auto* text = wrappedLabel("Welcome");
    auto* extra = new QLabel("Extra");
    layout->addWidget(text);
    layout->addWidget(extra);
    extra->setGeometry(7, 7, 10, 10);
    host.resize(300, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(text->width(), 240);
    EXPECT_EQ(extra->geometry(), QRect(7, 7, 10, 10));
    EXPECT_EQ(layout->sizeHint(), text->sizeHint());
}

} // namespace
