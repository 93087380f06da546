#pragma once

#include <QAccessibleWidget>

namespace corvia {

class RecipeSliderTrack;

// A recipe slider as a screen reader meets it: a slider whose value, range and step are the
// numbers its readout shows (85 for a product size of 0.85, +25 for an exposure of 0.5), not
// the positions of the steps beneath them, so what is heard matches what is seen. Setting a
// value moves the slider to the nearest step as a user's edit.
class RecipeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RecipeSliderAccessible(RecipeSliderTrack* track);

    // Registers the factory that gives every RecipeSliderTrack this interface; once per process.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    RecipeSliderTrack* track() const;
};

} // namespace corvia
