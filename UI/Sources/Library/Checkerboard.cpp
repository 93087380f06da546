#include "Checkerboard.h"

#include <QPainter>
#include <QPixmap>

#include <tuple>

namespace corvia {

namespace {

// The tile of two by two cells that the pattern repeats, cached for the last combination asked
// for: every thumbnail of a grid uses the same one.
QBrush checkerBrush(qreal square, const QColor& base, qreal pixelRatio)
{
    struct Key {
        qreal square;
        QRgb base;
        qreal pixelRatio;
        bool operator==(const Key&) const = default;
    };
    static std::optional<Key> cachedKey;
    static QBrush cached;
    const Key key { square, base.rgba(), pixelRatio };
    if (cachedKey == key)
        return cached;

    const int side = qMax(1, qRound(2 * square * pixelRatio));
    QPixmap tile(side, side);
    tile.setDevicePixelRatio(pixelRatio);
    tile.fill(base);
    {
        QPainter painter(&tile);
        QColor gray(Qt::gray);
        gray.setAlphaF(float(Checkerboard::grayOpacity));
        painter.fillRect(QRectF(0, 0, square, square), gray);
        painter.fillRect(QRectF(square, square, square, square), gray);
    }
    cached = QBrush(tile);
    cachedKey = key;
    return cached;
}

} // namespace

Checkerboard::Checkerboard(qreal square, QWidget* parent)
    : QWidget(parent)
    , m_square(square)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Checkerboard::paint(QPainter& painter, const QRectF& area, qreal square, const QPalette& palette)
{
    if (area.isEmpty() || square <= 0)
        return;
    QBrush brush = checkerBrush(square, palette.color(QPalette::Base), painter.device()->devicePixelRatioF());
    // Anchor the pattern at the area's corner, wherever the area sits in the painter.
    brush.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.fillRect(area, brush);
}

void Checkerboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_square, palette());
}

} // namespace corvia
