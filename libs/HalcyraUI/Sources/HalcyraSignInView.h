#pragma once

#include "HalcyraSignInPrompt.h"

#include <QWidget>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraSignInMethods;
class HalcyraWebAuthenticationSession;

// The sign-in form in a grouped form of its own, as the settings pane and the sign-in sheet
// show it: disabled while an account operation runs, titled as the sign-in screen, and asking
// the service for its sign-in methods each time it is shown.
class HalcyraSignInView final : public QWidget {
    Q_OBJECT

public:
    HalcyraSignInView(HalcyraKit::Halcyra& halcyra, HalcyraSignInPrompt prompt, QWidget* parent = nullptr,
        HalcyraWebAuthenticationSession* webSession = nullptr);

    HalcyraSignInMethods* methods() const { return m_methods; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followWorking();

    HalcyraKit::Halcyra& m_halcyra;
    HalcyraSignInMethods* m_methods;
};

} // namespace HalcyraUI
