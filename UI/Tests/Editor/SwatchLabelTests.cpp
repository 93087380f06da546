// The swatch label as drawn and clicked: the accent ring only around the selected swatch, the
// fill clipped to the circle, and clicks anywhere on the label reported without the label
// changing its own selection.

#include "SwatchLabel.h"
#include "TextStyle.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

QColor pixel(const QImage& image, QPointF point)
{
    return image.pixelColor(point.toPoint());
}

// Channels within a small tolerance, for antialiased edges.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
        && std::abs(a.blue() - b.blue()) <= 24;
}

} // namespace

TEST(SwatchLabelTests, OnlyTheSelectedSwatchWearsTheAccentRing)
{
    const QColor red(220, 30, 30);
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        SwatchLabel label(QStringLiteral("Red"), selected, SwatchLabel::colorFill(red));
        label.resize(label.sizeHint());
        const QImage image = label.grab().toImage();

        const QRectF swatch = label.swatchRect();
        EXPECT_EQ(swatch.width(), SwatchLabel::swatchSide + 2 * SwatchLabel::ringPadding);
        // The ring's middle on the left, the fill in the centre, and the corner of the swatch's
        // square outside the circle, where nothing is drawn.
        const QPointF ring(swatch.left() + SwatchLabel::ringWidth / 2, swatch.center().y());
        const QColor tint = InterfaceComponents::tintColor(label.palette());
        EXPECT_EQ(near(pixel(image, ring), tint), selected) << pixel(image, ring).name().toStdString();
        EXPECT_TRUE(near(pixel(image, swatch.center()), red));
        const QPointF corner = swatch.topLeft() + QPointF(SwatchLabel::ringPadding + 2, SwatchLabel::ringPadding + 2);
        EXPECT_FALSE(near(pixel(image, corner), red)) << pixel(image, corner).name().toStdString();

        EXPECT_GE(label.width(), SwatchLabel::minimumLabelWidth);
        EXPECT_EQ(label.accessibleName(), QStringLiteral("Red"));
    }
}

TEST(SwatchLabelTests, ClicksAnywhereReportWithoutChangingTheSelection)
{
    SwatchLabel label(QStringLiteral("Studio"), false, SwatchLabel::colorFill(Qt::white));
    label.resize(label.sizeHint());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicks(&label, &QAbstractButton::clicked);
    for (const QPoint point : { QPoint(1, 1), QPoint(label.width() - 2, label.height() - 2), label.rect().center() })
        QTest::mouseClick(&label, Qt::LeftButton, {}, point);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_FALSE(label.isSelected());

    // Selecting makes the title semibold, which may widen the label: it asks for a new size.
    const int plainWidth = label.sizeHint().width();
    label.setSelected(true);
    EXPECT_TRUE(label.isSelected());
    EXPECT_GE(label.sizeHint().width(), plainWidth);
}
