#include "OnboardingBar.h"

#include "ButtonStyles.h"
#include "OnboardingMetrics.h"

#include <QHBoxLayout>

namespace InterfaceComponents {

OnboardingBar::OnboardingBar(QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    using namespace OnboardingMetrics;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
    layout->setSpacing(barSpacing);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    // The gap grows as the bar widens but never shrinks below its minimum length. It is an empty
    // widget rather than a spacer item, because box layouts leave out the spacing next to spacer
    // items and the bar keeps its spacing on both sides of the gap.
    auto* gap = new QWidget(this);
    gap->setMinimumWidth(barMinSpacerLength);
    gap->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    layout->addWidget(gap, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    setMinimumHeight(barMinHeight + 2 * barPadding);
    setControlSize(this, ControlSize::large);
}

} // namespace InterfaceComponents
