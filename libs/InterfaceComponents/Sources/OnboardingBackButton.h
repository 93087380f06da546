#pragma once

#include <QPointer>
#include <QPushButton>

#include <functional>

namespace InterfaceComponents {

// The round glass button that leads back to the previous onboarding page. It shows a chevron
// that points to the leading side (right in right-to-left layouts), answers Ctrl+[, and is
// named "Back" for screen readers and in its tooltip. Its object name is `identifier`.
class OnboardingBackButton : public QPushButton {
    Q_OBJECT
public:
    OnboardingBackButton(const QString& identifier, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps `control` at the top-leading corner of `host`: 16 pixels from the leading edge and
// topInset + 16 from the top, above the host's other children, through resizes and changes of
// layout direction. `control` becomes a child of `host`. Returns the object doing it, a child
// of `host`. The host is a plain page, not a scroll area: screen readers see only a scroll
// area's viewport and scroll bars, never a control laid over it.
QObject* onboardingBack(QWidget* host, int topInset, QWidget* control);

} // namespace InterfaceComponents
