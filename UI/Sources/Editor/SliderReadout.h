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
