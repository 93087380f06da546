#pragma once

#include "SliderReadout.h"

#include <QSlider>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvia {

// A horizontal slider over a closed range of doubles, moving in whole steps from the minimum,
// that marks an optional neutral value on its groove. Its positions are the steps; the value it
// holds may lie between them when it was set from outside. Screen readers hear its value as its
// readout shows it (RecipeSliderAccessible), not the step it stands on.
class RecipeSliderTrack : public QSlider {
    Q_OBJECT

public:
    RecipeSliderTrack(double minimum, double maximum, double step, std::optional<double> neutral, SliderReadout readout,
        QWidget* parent = nullptr);

    double number() const { return m_number; }
    // Shows `number` without signalling a user edit.
    void setNumber(double number);
    // Moves to the step nearest `number` as the user would, signalling the edit when it is one.
    void editNumber(double number);

    double minimumNumber() const { return m_minimum; }
    double maximumNumber() const { return m_minimum + maximum() * m_step; }
    double step() const { return m_step; }
    const SliderReadout& readout() const { return m_readout; }

    // Where the handle is drawn, so that a press can land on it.
    QRect handleRect() const;

signals:
    // The user moved the slider (dragging, clicking or a key) to a new step.
    void numberEdited(double number);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int positionOf(double number) const;

    double m_minimum;
    double m_step;
    std::optional<double> m_neutral;
    SliderReadout m_readout;
    double m_number;
    bool m_settingNumber = false;
};

// A titled slider editing one number of the draft recipe, with its readout beside the title. It
// tells its owner when an edit is finished so that the owner can commit it once: at the end of a
// drag, and for every change (a key step, or a value set from outside) made while no drag lasts.
// Showing the first value is no change.
class RecipeSlider : public QWidget {
    Q_OBJECT

public:
    struct Range {
        double minimum;
        double maximum;
        double step;
    };

    RecipeSlider(const QString& title, double value, Range range, const QString& identifier, SliderReadout readout,
        std::optional<double> neutral, std::function<void()> onCommit, QWidget* parent = nullptr);

    double value() const { return m_track->number(); }
    // A change from outside (say an inspector's Reset); a new value commits unless a drag lasts.
    void setValue(double value);

    bool isEditing() const { return m_editing; }
    QString readoutText() const;
    RecipeSliderTrack* track() const { return m_track; }

signals:
    // The user changed the value; the owner writes it into its draft.
    void valueEdited(double value);

private:
    void showReadout();

    SliderReadout m_readout;
    std::function<void()> m_onCommit;
    QLabel* m_title;
    QLabel* m_readoutLabel;
    RecipeSliderTrack* m_track;
    bool m_editing = false;
};

} // namespace corvia
