#pragma once

#include "CanvasPlacement.h"

#include <QPointF>

#include <optional>

namespace corvia {

// The canvas's one gesture: a drag of the mouse and a pinch of the touchpad, recognised together.
// The drag starts once the pointer has moved at least 1 point from where it was pressed, the
// pinch once its magnification has changed by at least 0.01; from then on the gesture runs and
// its value holds each part that started. It ends when the button is up and the pinch is over,
// whichever comes last. A press that never moves far enough is a click, not a gesture.
//
// A plain state machine fed with the events' values, so the canvas and its tests drive it alike.
class PlacementGesture {
public:
    enum class Change {
        none, // nothing the canvas shows changed
        changed, // the gesture runs with a new value
        ended, // the gesture ended; value() holds its final value until the next press or pinch
    };

    // Mouse events in the canvas's own coordinates.
    Change press(QPointF point);
    Change move(QPointF point);
    Change release();

    // Touchpad pinch events: `delta` is the change of magnification since the previous update.
    Change pinchBegin();
    Change pinchUpdate(double delta);
    Change pinchEnd();

    // Drops the gesture without an end, for example when the canvas stops taking gestures.
    // True when a gesture was running.
    bool cancel();

    bool isRunning() const { return m_running; }
    const PlacementGestureValue& value() const { return m_value; }

private:
    Change finishIfIdle();
    void startIfIdle();

    bool m_running = false;
    bool m_pressed = false;
    bool m_pinching = false;
    QPointF m_pressPoint;
    double m_magnification = 1;
    PlacementGestureValue m_value;
};

} // namespace corvia
