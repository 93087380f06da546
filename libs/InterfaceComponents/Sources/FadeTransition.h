#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;
class QWidget;

namespace InterfaceComponents {

// Shows and hides a widget by fading its opacity. Fading in may wait a little first, so that
// something that is over at once never flickers on screen; fading out hides the widget at the
// end. A fade started while another runs takes over from the opacity reached so far.
class FadeTransition : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int delayIn = 0; // ms before fading in starts
        int durationIn = 200; // ms
        int durationOut = 150; // ms
    };

    // Fades `widget`, which it parents itself to; the widget starts hidden.
    FadeTransition(QWidget* widget, Timing timing);

    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The widget's current opacity, 0 to 1.
    qreal opacity() const;

private:
    QPointer<QWidget> m_widget;
    QGraphicsOpacityEffect* m_effect;
    QSequentialAnimationGroup* m_animation;
    Timing m_timing;
    bool m_shown = false;
};

} // namespace InterfaceComponents
