#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace corvia {

// How a slider shows its value beside its title: as the signed change from a neutral value in
// hundredths of a span, as a percentage, or not at all.
class SliderReadout {
public:
    // `span` is a non-zero finite number; a zero span still gives a readable text, never a crash.
    static SliderReadout change(double neutral, double span);
    static SliderReadout hidden();
    static SliderReadout percent();

    // The readout for `value`, or none for a hidden readout. A percentage follows the current
    // default locale.
    std::optional<QString> text(double value) const;
    std::optional<QString> text(double value, const QLocale& locale) const;

    // Shown for a change that has no whole number of hundredths in 64 bits (not finite, or
    // beyond the range).
    static QString unreadableChange();

    // The number the readout shows for `value`, unformatted: the whole percentage (85 for 0.85),
    // the signed change in whole hundredths of the span, or the value itself when nothing is
    // shown. A screen reader hears it as the slider's value, so it hears what the eye reads.
    double number(double value) const;
    // The value whose readout shows `number`: the inverse of number() before its rounding.
    double value(double number) const;
    // How far the readout's number moves for a change of `step` in the value.
    double numberStep(double step) const;

    bool operator==(const SliderReadout&) const = default;

private:
    enum class Kind { change, hidden, percent };
    SliderReadout(Kind kind, double neutral, double span)
        : m_kind(kind)
        , m_neutral(neutral)
        , m_span(span)
    {
    }

    Kind m_kind;
    double m_neutral;
    double m_span;
};

} // namespace corvia
