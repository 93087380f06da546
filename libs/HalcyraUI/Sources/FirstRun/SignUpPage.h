#pragma once

#include <QWidget>

#include <functional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraPageLayout;
class HalcyraSignInMethods;
class HalcyraWebAuthenticationSession;

// The first run's offer to sign in: the sign-in form as a page, disabled while an account
// operation runs, with Not Now and, when the flow has somewhere to go back to, a back button.
// It asks the service for its sign-in methods each time it is shown.
class SignUpPage final : public QWidget {
    Q_OBJECT

public:
    SignUpPage(HalcyraKit::Halcyra& halcyra, std::function<void()> back, std::function<void()> notNow,
        QWidget* parent = nullptr, HalcyraWebAuthenticationSession* webSession = nullptr);

    HalcyraSignInMethods* form() const { return m_form; }
    HalcyraPageLayout* pageLayout() const { return m_layout; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followWorking();

    HalcyraKit::Halcyra& m_halcyra;
    HalcyraSignInMethods* m_form;
    HalcyraPageLayout* m_layout;
};

} // namespace HalcyraUI
