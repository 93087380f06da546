/*
 * Fades a widget through an opacity effect driven by an animation group that is rebuilt on every
 * change of shown state. Showing makes the widget visible at once, then runs an optional pause and
 * an OutCubic fade to 1; hiding runs an InCubic fade to 0.
 */
#include "FadeTransition.h"

#include <QGraphicsOpacityEffect>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace InterfaceComponents {

FadeTransition::FadeTransition(QWidget* widget, Timing timing)
    : QObject(widget)
    , m_widget(widget)
    , m_effect(new QGraphicsOpacityEffect(widget))
    , m_animation(new QSequentialAnimationGroup(this))
    , m_timing(timing)
{
    m_effect->setOpacity(0);
    widget->setGraphicsEffect(m_effect);
    widget->hide();
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        // m_shown is checked because a fade-in also finishes; the QPointer covers a widget already
        // destroyed.
        if (!m_shown && m_widget)
            m_widget->hide();
    });
}

qreal FadeTransition::opacity() const
{
    return m_effect->opacity();
}

void FadeTransition::setShown(bool shown)
{
    // Repeating the current state leaves a running fade untouched.
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_animation->stop();
    m_animation->clear();
    auto* fade = new QPropertyAnimation(m_effect, "opacity");
    // Starting from the current opacity lets a reversal continue smoothly: hiding at 0.4 fades
    // from 0.4 to 0.
    fade->setStartValue(m_effect->opacity());
    fade->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        m_widget->show();
        if (m_timing.delayIn > 0)
            m_animation->addPause(m_timing.delayIn);
        fade->setDuration(m_timing.durationIn);
        fade->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        fade->setDuration(m_timing.durationOut);
        fade->setEasingCurve(QEasingCurve::InCubic);
    }
    m_animation->addAnimation(fade);
    m_animation->start();
}

} // namespace InterfaceComponents
