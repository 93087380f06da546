/*
 * Builds the main onboarding button: prominent style, large size, the window's default button,
 * activated by Return. Its size hint widens the button so the label area is at least 160 pixels,
 * with the style's padding added on top.
 */
#include "OnboardingPrimaryButton.h"

#include "ButtonStyles.h"
#include "OnboardingMetrics.h"

namespace InterfaceComponents {

OnboardingPrimaryButton::OnboardingPrimaryButton(
    const QString& title, const QString& identifier, std::function<void()> action, QWidget* parent)
    : QPushButton(title, parent)
{
    setObjectName(identifier);
    borderedProminentButton(this);
    setControlSize(this, ControlSize::large);
    setDefault(true);
    setShortcut(QKeySequence(Qt::Key_Return));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize OnboardingPrimaryButton::sizeHint() const
{
    // The minimum is on the label, so the button's own padding comes on top of it.
    QSize size = QPushButton::sizeHint();
    const int labelWidth = fontMetrics().horizontalAdvance(text());
    // This is the padding around the label. For a hint 120 wide and a label 80 wide: padding 40,
    // width max(120, 160 + 40) = 200. qMax with 0 covers a hint narrower than the label.
    const int padding = qMax(0, size.width() - labelWidth);
    size.setWidth(qMax(size.width(), OnboardingMetrics::primaryButtonMinLabelWidth + padding));
    return size;
}

QSize OnboardingPrimaryButton::minimumSizeHint() const
{
    // The minimum equals the hint, so a layout never squeezes the button below the 160-pixel label
    // width.
    return sizeHint();
}

} // namespace InterfaceComponents
