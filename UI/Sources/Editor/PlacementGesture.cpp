/*
 * Tracks one canvas gesture made of a mouse drag and a touchpad pinch that may overlap. Press,
 * move and release drive the drag half, and the pinch calls drive the magnification half. Both
 * feed one value and one running flag. finishIfIdle reports the end only once neither half is
 * active and the gesture actually started.
 */
#include "PlacementGesture.h"

#include <QLineF>

#include <cmath>

namespace corvia {

// The value is cleared only when no part is active, so a pinch that begins during a drag keeps the
// drag's translation in the same gesture.
void PlacementGesture::startIfIdle()
{
    // A new gesture begins with nothing of the last one's value.
    if (!m_running && !m_pressed && !m_pinching)
        m_value = {};
}

PlacementGesture::Change PlacementGesture::press(QPointF point)
{
    startIfIdle();
    m_pressed = true;
    m_pressPoint = point;
    return Change::none;
}

PlacementGesture::Change PlacementGesture::move(QPointF point)
{
    if (!m_pressed)
        return Change::none;
    const QPointF translation = point - m_pressPoint;
    // The threshold applies only before the translation starts; afterwards every move updates it,
    // even one back within a point of the press.
    if (!m_value.translation && QLineF(QPointF(), translation).length() < CanvasMetrics::minimumDragDistance)
        return Change::none;
    // The translation is the total since the press, the threshold's distance included.
    m_value.translation = translation;
    m_running = true;
    return Change::changed;
}

PlacementGesture::Change PlacementGesture::release()
{
    if (!m_pressed)
        return Change::none;
    m_pressed = false;
    return finishIfIdle();
}

PlacementGesture::Change PlacementGesture::pinchBegin()
{
    startIfIdle();
    m_pinching = true;
    m_magnification = 1;
    return Change::none;
}

PlacementGesture::Change PlacementGesture::pinchUpdate(double delta)
{
    // A non-finite delta is dropped before it can poison the compounded magnification.
    if (!std::isfinite(delta))
        return Change::none;
    // An update without a begin opens the pinch itself.
    if (!m_pinching)
        pinchBegin();
    // Deltas compound: 0.005 then 0.006 give 1.005 × 1.006 ≈ 1.011, past the 0.01 threshold, so
    // the second update starts the pinch.
    m_magnification *= 1 + delta;
    if (!m_value.magnification && std::abs(m_magnification - 1) < CanvasMetrics::minimumMagnificationChange)
        return Change::none;
    m_value.magnification = m_magnification;
    m_running = true;
    return Change::changed;
}

PlacementGesture::Change PlacementGesture::pinchEnd()
{
    if (!m_pinching)
        return Change::none;
    m_pinching = false;
    return finishIfIdle();
}

PlacementGesture::Change PlacementGesture::finishIfIdle()
{
    // A press released without moving far enough never set m_running, so it ends as none: a click.
    if (m_pressed || m_pinching || !m_running)
        return Change::none;
    m_running = false;
    return Change::ended;
}

bool PlacementGesture::cancel()
{
    const bool wasRunning = m_running;
    m_running = false;
    m_pressed = false;
    m_pinching = false;
    // Unlike an end, a cancel also clears the value.
    m_value = {};
    return wasRunning;
}

} // namespace corvia
