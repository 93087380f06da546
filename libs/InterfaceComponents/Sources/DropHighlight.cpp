/*
 * Builds the drop highlight as a mouse-transparent overlay with a centred floating capsule that
 * holds a plus symbol and the title, and paints its tinted rounded fill and dashed outline itself.
 * Showing and hiding go through the FadeTransition made at the end of the constructor, which
 * starts the widget hidden, fades in with no delay over 200 ms and fades out over 150 ms.
 */
#include "DropHighlight.h"

#include "FadeTransition.h"
#include "FloatingCapsule.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace InterfaceComponents {

DropHighlight::DropHighlight(const QString& title, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(labelHorizontalInset, labelVerticalInset, labelHorizontalInset, labelVerticalInset);
    row->setSpacing(6);
    const QFont font = textStyleFont(TextStyle::headline);
    // The symbol is sized to the headline font's line height so it matches the label's text.
    row->addWidget(new SymbolView("plus.circle.fill", QFontMetrics(font).height()));
    auto* label = new QLabel(title);
    label->setFont(font);
    row->addWidget(label);

    auto* centre = new QVBoxLayout(this);
    centre->addWidget(floatingCapsule(content), 0, Qt::AlignCenter);

    // Made after the layout; the FadeTransition constructor installs an opacity effect and hides
    // this widget, so it stays invisible until setShown(true).
    m_fade = new FadeTransition(this, { 0, 200, 150 });
}

void DropHighlight::setShown(bool shown)
{
    m_fade->setShown(shown);
}

void DropHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintColor(palette());
    QColor fill = tint;
    fill.setAlphaF(float(fillOpacity));

    // The outline runs inside the edge: its centre line is half a stroke in from the bounds.
    const qreal half = outlineWidth / 2;
    // The fill takes the full bounds while the outline takes this inset rectangle, so the whole
    // stroke stays inside the widget.
    const QRectF inner = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, fill);

    QPen pen(tint, outlineWidth);
    // Qt measures dash patterns in stroke widths.
    pen.setDashPattern({ dashLength / outlineWidth, gapLength / outlineWidth });
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The outline's radius shrinks by the same half stroke so it stays parallel to the fill's
    // corners, and is clamped at zero for a tiny corner radius.
    const qreal radius = qMax<qreal>(0, m_cornerRadius - half);
    painter.drawRoundedRect(inner, radius, radius);
}

} // namespace InterfaceComponents
