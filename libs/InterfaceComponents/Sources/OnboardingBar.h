#pragma once

#include <QWidget>

namespace InterfaceComponents {

// The bottom bar of an onboarding page: the leading view, a flexible gap of at least 12 pixels,
// the trailing view, all controls at large size, 16 pixels of padding all round. Either view may
// be null.
class OnboardingBar : public QWidget {
    Q_OBJECT
public:
    OnboardingBar(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
};

} // namespace InterfaceComponents
