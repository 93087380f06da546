#include "ActivitySpinner.h"

#include "TextStyle.h"

#include <QPainter>
#include <QTimerEvent>

namespace InterfaceComponents {

namespace {

// One spoke step every 80 ms: a full turn a little under a second.
constexpr int stepInterval = 80;

} // namespace

ActivitySpinner::ActivitySpinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize ActivitySpinner::sizeHint() const
{
    return QSize(m_side, m_side);
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    const qreal outer = m_side / 2.0;
    const qreal inner = outer * 0.45;
    QColor color = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < spokeCount; ++spoke) {
        // The spoke at the current step is the brightest; the ones behind it fade out.
        const int age = (m_step - spoke + spokeCount) % spokeCount;
        color.setAlphaF(float(1.0 - 0.75 * age / (spokeCount - 1)));
        painter.setPen(QPen(color, qMax(1.5, m_side / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + 1));
        painter.rotate(360.0 / spokeCount);
    }
}

void ActivitySpinner::showEvent(QShowEvent*)
{
    m_timer.start(stepInterval, this);
}

void ActivitySpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void ActivitySpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QWidget::timerEvent(event);
    m_step = (m_step + 1) % spokeCount;
    update();
}

} // namespace InterfaceComponents
