/*
 * Gives each RecipeSliderTrack an accessible slider interface that speaks in readout numbers
 * rather than step positions. Every read (value, bounds, step) passes the track's own number
 * through its readout, and a write goes back through readout().value before editNumber moves the
 * track as a user edit would. The factory that install() registers is what attaches this interface
 * to tracks.
 */
#include "RecipeSliderAccessible.h"

#include "RecipeSlider.h"

#include <mutex>

namespace corvia {

namespace {

QAccessibleInterface* trackInterface(const QString&, QObject* object)
{
    // Any other object gets nullptr, so Qt goes on to its other factories for it.
    if (auto* track = qobject_cast<RecipeSliderTrack*>(object))
        return new RecipeSliderAccessible(track);
    return nullptr;
}

} // namespace

RecipeSliderAccessible::RecipeSliderAccessible(RecipeSliderTrack* track)
    : QAccessibleWidget(track, QAccessible::Slider)
{
}

void RecipeSliderAccessible::install()
{
    static std::once_flag installed;
    // call_once keeps repeated install() calls from registering the factory more than once.
    std::call_once(installed, [] { QAccessible::installFactory(trackInterface); });
}

RecipeSliderTrack* RecipeSliderAccessible::track() const
{
    return static_cast<RecipeSliderTrack*>(widget());
}

void* RecipeSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString RecipeSliderAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value) {
        const RecipeSliderTrack* slider = track();
        // When the readout has no text for the number, the raw number is spoken.
        return slider->readout().text(slider->number()).value_or(QString::number(slider->number()));
    }
    return QAccessibleWidget::text(kind);
}

QVariant RecipeSliderAccessible::currentValue() const
{
    return track()->readout().number(track()->number());
}

void RecipeSliderAccessible::setCurrentValue(const QVariant& value)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // A value that does not convert to a number is ignored and the slider stays where it is.
    if (isNumber)
        track()->editNumber(track()->readout().value(number));
}

QVariant RecipeSliderAccessible::maximumValue() const
{
    return track()->readout().number(track()->maximumNumber());
}

QVariant RecipeSliderAccessible::minimumValue() const
{
    return track()->readout().number(track()->minimumNumber());
}

QVariant RecipeSliderAccessible::minimumStepSize() const
{
    return track()->readout().numberStep(track()->step());
}

} // namespace corvia
