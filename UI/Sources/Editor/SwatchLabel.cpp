/*
 * Builds the painters a swatch label can fill its circle with, and lays out and paints the label
 * itself. The three factories return closures that hold their colour, image or symbol by value, so
 * a Fill stays usable after the caller's arguments are gone. sizeHint and paintEvent share
 * swatchRect and titleFont, so the size asked for matches what is drawn: the ringed swatch centred
 * at the top, titleGap below it, then one line of title. The title's weight follows the checked
 * state, which is why a toggle, a font change or a style change asks the layout for a new
 * geometry.
 */
#include "SwatchLabel.h"

#include "SystemSymbol.h"
#include "TextStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvia {

using InterfaceComponents::TextStyle;

SwatchLabel::Fill SwatchLabel::colorFill(const QColor& color)
{
    return [color](QPainter& painter, const QRectF& box) { painter.fillRect(box, color); };
}

SwatchLabel::Fill SwatchLabel::imageFill(const QImage& image)
{
    return [image](QPainter& painter, const QRectF& box) {
        // A null image paints nothing, leaving only the edge drawn later by the label.
        if (image.isNull())
            return;
        // Scale to cover the box and crop the overhang evenly on both sides.
        const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
        // For a 44×44 box and a 200×100 image, scale is max(0.22, 0.44) = 0.44, so the image shows
        // at 88×44 and 22 points on each side fall outside the box, cut away by the clip the label
        // sets.
        const QSizeF shown(image.width() * scale, image.height() * scale);
        const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    };
}

SwatchLabel::Fill SwatchLabel::symbolFill(const QString& symbol, const QColor& symbolColor, const QColor& background)
{
    return [symbol, symbolColor, background](QPainter& painter, const QRectF& box) {
        painter.fillRect(box, background);
        // The glyph takes 45% of the box width: 19.8 points for the 44-point swatch.
        const qreal glyph = box.width() * 0.45;
        InterfaceComponents::SystemSymbol::paint(
            painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), symbol, symbolColor);
    };
}

SwatchLabel::SwatchLabel(const QString& title, bool isSelected, Fill fill, QWidget* parent)
    : QAbstractButton(parent)
    , m_fill(std::move(fill))
{
    setText(title);
    // Checkable so that the selection is the checked state; nextCheckState is emptied, so only
    // setSelected changes it.
    setCheckable(true);
    setChecked(isSelected);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The title's weight follows the selection, and so does the size it needs.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

QFont SwatchLabel::titleFont() const
{
    QFont font = InterfaceComponents::textStyleFont(TextStyle::caption2);
    // A demi-bold title is wider than a medium one, so selecting can change the width the label
    // needs.
    font.setWeight(isSelected() ? QFont::DemiBold : QFont::Medium);
    return font;
}

QRectF SwatchLabel::swatchRect() const
{
    // With the defaults the box is 44 + 2 × 3 = 50 points square, centred horizontally at the top.
    const qreal side = swatchSide + 2 * ringPadding;
    return QRectF((width() - side) / 2, 0, side, side);
}

QSize SwatchLabel::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const qreal swatch = swatchSide + 2 * ringPadding;
    // Rounded up with a pixel to spare, so that a title with room to show is never elided.
    const int content = static_cast<int>(std::ceil(std::max(swatch, metrics.horizontalAdvance(text()) + 1)));
    return QSize(std::max(minimumLabelWidth, content + 2 * sidePadding),
        static_cast<int>(std::ceil(swatch + metrics.height())) + titleGap);
}

void SwatchLabel::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The size hint depends on font metrics, so a new font or style must reach the layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

void SwatchLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;

    const QRectF outer = swatchRect();
    // The fill gets the 44-point square inside the ring padding.
    const QRectF swatch = outer.adjusted(ringPadding, ringPadding, -ringPadding, -ringPadding);
    // Without a fill the circle stays empty; save and restore keep the clip on the fill only, so
    // the edge and ring are not clipped.
    if (m_fill) {
        painter.save();
        QPainterPath circle;
        circle.addEllipse(swatch);
        painter.setClipPath(circle);
        m_fill(painter, swatch);
        painter.restore();
    }
    // Both borders are drawn inside their circles: the pen's centre line sits half a width in.
    QColor edge = palette().color(group, QPalette::WindowText);
    // Text colour at 14% opacity, so the edge shows on light and dark panels alike.
    edge.setAlphaF(float(edgeOpacity));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, edgeWidth));
    const qreal edgeInset = edgeWidth / 2;
    painter.drawEllipse(swatch.adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset));
    if (isSelected()) {
        // The 2.5-point ring is inset 1.25 into the 50-point box, so it covers the outer 2.5 of
        // the 3-point padding and leaves half a point of gap before the swatch.
        painter.setPen(QPen(InterfaceComponents::tintColor(palette()), ringWidth));
        const qreal ringInset = ringWidth / 2;
        painter.drawEllipse(outer.adjusted(ringInset, ringInset, -ringInset, -ringInset));
    }

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    // The title starts below the ring's box, rounded up to a whole pixel, plus the gap.
    const int titleTop = static_cast<int>(std::ceil(outer.bottom())) + titleGap;
    const QRect titleBox(sidePadding, titleTop, width() - 2 * sidePadding, metrics.height());
    painter.setFont(font);
    painter.setPen(palette().color(group, QPalette::WindowText));
    painter.drawText(
        titleBox, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, titleBox.width()));

    // A one-pixel focus frame around the whole widget, inset half a pixel so the line falls on
    // whole pixels.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

} // namespace corvia
