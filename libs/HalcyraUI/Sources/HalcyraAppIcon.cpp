/*
 * Paints one app icon: the stored product image stretched over the square, or else a tinted
 * rounded square with the name's first grapheme drawn in white at its centre.
 */
#include "HalcyraAppIcon.h"

#include "Graphemes.h"
#include "HalcyraAccessibility.h"
#include "HalcyraAppIcons.h"
#include "TextStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace HalcyraUI {

namespace {

// The letter is laid out at ten times its size and drawn scaled down, so fractional sizes
// (19.8 at 44) are kept instead of rounded to whole pixels.
constexpr double letterScale = 10;

} // namespace

HalcyraAppIcon::HalcyraAppIcon(const QString& appID, const QString& name, double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_letter(Platform::graphemePrefix(name, 1))
    , m_image(HalcyraAppIcons::image(appID))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
}

QSize HalcyraAppIcon::sizeHint() const
{
    // Rounded up so that a fractional side fits: a side of 44.5 gives a 45 by 45 widget.
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void HalcyraAppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_size, m_size);
    // With a product image nothing else is painted; the tint and letter appear only when the store
    // had none.
    if (m_image) {
        painter.drawImage(square, *m_image);
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(square, cornerRadius(), cornerRadius());
    QColor fill = InterfaceComponents::tintColor(palette());
    fill.setAlphaF(HalcyraAppIconMetrics::placeholderOpacity);
    painter.fillPath(shape, fill);

    QFont font = this->font();
    // At a side of 45 the letter is 20.25, so 202.5 rounds to 203 pixels, which the scale below
    // brings back to 20.3.
    font.setPixelSize(int(std::lround(letterSize() * letterScale)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.scale(1 / letterScale, 1 / letterScale);
    // The text rectangle is enlarged by the same factor, so centring in it lands at the square's
    // centre once the painter scales down.
    const QRectF scaled(0, 0, m_size * letterScale, m_size * letterScale);
    painter.drawText(scaled, Qt::AlignCenter, m_letter);
}

} // namespace HalcyraUI
