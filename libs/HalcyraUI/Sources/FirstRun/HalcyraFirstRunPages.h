#pragma once

#include "SignUpPage.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

class HalcyraFirstRunModel;

// The pages of the first run after its intro: the sign-in offer while the model shows it,
// nothing otherwise. It lets the model follow the account's phase from the moment it is shown,
// so a sign-in, here or anywhere else, ends the flow.
class HalcyraFirstRunPages final : public QWidget {
    Q_OBJECT

public:
    // Back leads to the model's previous page when it has one, else to `onBack`; with neither
    // there is no back button.
    HalcyraFirstRunPages(HalcyraKit::Halcyra& halcyra, HalcyraFirstRunModel& model, std::function<void()> onBack,
        QWidget* parent = nullptr);

    // The sign-in offer while it is shown.
    SignUpPage* signUpPage() const { return m_signUp; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPage();

    HalcyraKit::Halcyra& m_halcyra;
    QPointer<HalcyraFirstRunModel> m_model;
    std::function<void()> m_onBack;
    QPointer<SignUpPage> m_signUp;
};

} // namespace HalcyraUI
