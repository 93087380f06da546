/*
 * Paints the onboarding hero: a filled circle in the given colour, or in the palette's tint, with
 * a white 34-pixel glyph in its centre. The widget's size is fixed at its 80 by 80 size hint.
 */
#include "OnboardingSymbol.h"

#include "OnboardingMetrics.h"
#include "SystemSymbol.h"
#include "TextStyle.h"

#include <QPainter>

namespace InterfaceComponents {

OnboardingSymbol::OnboardingSymbol(const QString& systemName, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , m_systemName(systemName)
    , m_color(color)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

QColor OnboardingSymbol::circleColor() const
{
    // The tint is read from the current palette each time, so palette changes show at the next
    // paint; a colour given to the constructor always overrides it.
    return m_color.value_or(tintColor(palette()));
}

QSize OnboardingSymbol::sizeHint() const
{
    return QSize(OnboardingMetrics::heroCircleDiameter, OnboardingMetrics::heroCircleDiameter);
}

void OnboardingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the antialiased edge inside the widget's bounds.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circleColor());
    painter.drawEllipse(circle);

    const qreal glyph = OnboardingMetrics::heroGlyphSize;
    // For an 80-pixel widget the circle spans 0.5 to 79.5, its centre is (40, 40), and the glyph
    // box is (23, 23, 34, 34).
    const QRectF box(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph);
    SystemSymbol::paint(painter, box, m_systemName, Qt::white, SystemSymbol::Weight::semibold, layoutDirection());
}

} // namespace InterfaceComponents
