/*
 * Wraps the first-run sign-in form in a HalcyraPageLayout, with a person symbol as hero and the
 * first-run prompt as subtitle. Not Now takes the bar's leading place and nothing takes the
 * trailing one. The form follows isWorkingChanged and is disabled whenever the account object
 * reports work.
 */
#include "SignUpPage.h"

#include "Halcyra.h"
#include "HalcyraHero.h"
#include "HalcyraNotNowButton.h"
#include "HalcyraPageLayout.h"
#include "HalcyraSignInMethodsView.h"
#include "HalcyraText.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace HalcyraUI {

// m_form is built before m_layout, in the order the members are declared, so the layout can take
// the form as its content. The form starts with no parent and ends up inside the page's scroll
// area.
SignUpPage::SignUpPage(HalcyraKit::Halcyra& halcyra, std::function<void()> back, std::function<void()> notNow,
    QWidget* parent, HalcyraWebAuthenticationSession* webSession)
    : QWidget(parent)
    , m_halcyra(halcyra)
    , m_form(new HalcyraSignInMethods(
          halcyra, HalcyraSignInPrompt::firstRun(), HalcyraSignInMethods::Layout::page, nullptr, webSession))
    , m_layout(new HalcyraPageLayout(QStringLiteral("halcyra.firstRun.signUp"),
          QCoreApplication::translate("SignUpPage", "Sign In to Halcyra"), HalcyraText::firstRunPrompt(),
          QStringLiteral("halcyra.signIn.firstRunPrompt"), std::move(back),
          new HalcyraHero(QStringLiteral("person.crop.circle")), m_form,
          new HalcyraNotNowButton(QStringLiteral("halcyra.firstRun.notNow"), std::move(notNow)), nullptr, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);
    connect(&halcyra, &HalcyraKit::Halcyra::isWorkingChanged, this, &SignUpPage::followWorking);
    // Sets the form's state once at construction, since the signal reports only later changes.
    followWorking();
}

void SignUpPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked at most once per run by the account object; later calls return at once.
    m_halcyra.loadSignInMethods();
}

void SignUpPage::followWorking()
{
    // Only the form: Not Now and back stay usable while an operation runs.
    m_form->setEnabled(!m_halcyra.isWorking());
}

} // namespace HalcyraUI
