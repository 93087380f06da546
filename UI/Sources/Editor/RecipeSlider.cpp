/*
 * Builds a labelled slider for one recipe number, pairing a stepped QSlider track with a title and
 * a readout. The track maps numbers onto integer positions from the minimum in steps, and reports
 * user moves as numbers through numberEdited. setNumber updates the track without reporting.
 * RecipeSlider commits once when a drag is released, and on every other change at once. Its
 * readout label and the track's accessible description both follow the readout's text, and hide or
 * empty when there is none.
 */
#include "RecipeSlider.h"

#include "RecipeSliderAccessible.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvia {

// With minimum -1, maximum 1 and step 0.01, positions run 0 to 200 and the page step is lround(200
// / 10) = 20.
RecipeSliderTrack::RecipeSliderTrack(
    double minimum, double maximum, double step, std::optional<double> neutral, SliderReadout readout, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_step(step)
    , m_neutral(neutral)
    , m_readout(readout)
    , m_number(minimum)
{
    RecipeSliderAccessible::install();
    setRange(0, positionOf(maximum));
    setSingleStep(1);
    // A range with no width still gets a page step of 1.
    setPageStep(std::max(1, maximum > minimum ? static_cast<int>(std::lround((maximum - minimum) / step / 10)) : 1));
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        // Positions set by setNumber are not reported as edits.
        if (m_settingNumber)
            return;
        // A reported number is snapped to the step grid, unlike the exact value kept by setNumber.
        m_number = m_minimum + position * m_step;
        emit numberEdited(m_number);
    });
}

int RecipeSliderTrack::positionOf(double number) const
{
    // Positive infinity goes to the top end; negative infinity and NaN go to the bottom, since NaN
    // > 0 is false.
    if (!std::isfinite(number))
        return number > 0 ? maximum() : minimum();
    // With minimum 0 and step 0.5, the number 1.3 is 2.6 steps and rounds to position 3.
    const double steps = std::round((number - m_minimum) / m_step);
    // A value far outside the range lands on its nearest end rather than overflowing the int.
    return static_cast<int>(std::clamp(steps, -1.0e9, 1.0e9));
}

void RecipeSliderTrack::setNumber(double number)
{
    // The exact number is kept, even when off the grid or out of range, so the readout shows it
    // rather than the position.
    m_number = number;
    m_settingNumber = true;
    setValue(positionOf(number));
    m_settingNumber = false;
}

void RecipeSliderTrack::editNumber(double number)
{
    // The slider keeps the position within its range.
    setValue(positionOf(number));
}

QRect RecipeSliderTrack::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void RecipeSliderTrack::paintEvent(QPaintEvent* event)
{
    if (m_neutral) {
        // The neutral mark sits under the handle, centred on where the handle rests at that value.
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // With a 200-pixel groove and a 20-pixel handle, travel is 180, so a neutral value halfway
        // along sits 10 + 90 pixels from the groove's left edge.
        const int travel = groove.width() - handle.width();
        const int x = groove.left() + handle.width() / 2
            + QStyle::sliderPositionFromValue(
                minimum(), maximum(), std::clamp(positionOf(*m_neutral), minimum(), maximum()), travel);
        QPainter painter(this);
        painter.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid), 2));
        // The 14-pixel mark is drawn before the slider, so the handle paints over it.
        painter.drawLine(x, groove.center().y() - 7, x, groove.center().y() + 7);
    }
    QSlider::paintEvent(event);
}

RecipeSlider::RecipeSlider(const QString& title, double value, Range range, const QString& identifier,
    SliderReadout readout, std::optional<double> neutral, std::function<void()> onCommit, QWidget* parent)
    : QWidget(parent)
    , m_readout(readout)
    , m_onCommit(std::move(onCommit))
    , m_title(new QLabel(title, this))
    , m_readoutLabel(new QLabel(this))
    , m_track(new RecipeSliderTrack(range.minimum, range.maximum, range.step, neutral, readout, this))
{
    // The first value is set without a report, so building the slider commits nothing.
    m_track->setNumber(value);
    m_track->setObjectName(QStringLiteral("corvia.slider.") + identifier);
    m_track->setAccessibleName(title);

    // Fixed-width digits keep the readout from shifting as the value changes, at the title's point
    // size.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_title->font().pointSizeF());
    m_readoutLabel->setFont(digits);

    auto* header = new QHBoxLayout;
    header->addWidget(m_title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_readoutLabel, 0, Qt::AlignBaseline);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(16, 0, 16, 0);
    column->addLayout(header);
    column->addWidget(m_track);

    // While pressed, edits are only shown and emitted; the single commit comes on release.
    connect(m_track, &QSlider::sliderPressed, this, [this] { m_editing = true; });
    connect(m_track, &QSlider::sliderReleased, this, [this] {
        m_editing = false;
        if (m_onCommit)
            m_onCommit();
    });
    connect(m_track, &RecipeSliderTrack::numberEdited, this, [this](double number) {
        showReadout();
        emit valueEdited(number);
        // A drag commits once when it ends; any other change commits as it happens.
        if (!m_editing && m_onCommit)
            m_onCommit();
    });
    // The readout in the secondary style: the palette's muted text colour.
    QPalette muted = m_readoutLabel->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_readoutLabel->setPalette(muted);
    showReadout();
}

void RecipeSlider::setValue(double value)
{
    // A programmatic change commits only when the value differs and no drag is under way.
    const double previous = m_track->number();
    m_track->setNumber(value);
    showReadout();
    // NaN is unequal to itself, so setting NaN twice is still no change.
    if (value == previous || (std::isnan(value) && std::isnan(previous)))
        return;
    if (!m_editing && m_onCommit)
        m_onCommit();
}

QString RecipeSlider::readoutText() const
{
    // Empty when the readout has no text for the number.
    return m_readout.text(m_track->number()).value_or(QString());
}

void RecipeSlider::showReadout()
{
    const std::optional<QString> text = m_readout.text(m_track->number());
    // With no text the label hides and the accessible description is emptied.
    m_readoutLabel->setVisible(text.has_value());
    m_readoutLabel->setText(text.value_or(QString()));
    m_track->setAccessibleDescription(text.value_or(QString()));
}

} // namespace corvia
