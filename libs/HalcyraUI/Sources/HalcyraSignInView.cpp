#include "HalcyraSignInView.h"

#include "Halcyra.h"
#include "HalcyraScreen.h"
#include "HalcyraSignInMethodsView.h"

#include <QVBoxLayout>

namespace HalcyraUI {

HalcyraSignInView::HalcyraSignInView(HalcyraKit::Halcyra& halcyra, HalcyraSignInPrompt prompt, QWidget* parent,
    HalcyraWebAuthenticationSession* webSession)
    : QWidget(parent)
    , m_halcyra(halcyra)
    , m_methods(
          new HalcyraSignInMethods(halcyra, std::move(prompt), HalcyraSignInMethods::Layout::form, this, webSession))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_methods);
    layout->addStretch(1);
    halcyraScreen(this, HalcyraSheet::signIn);
    connect(&halcyra, &HalcyraKit::Halcyra::isWorkingChanged, this, &HalcyraSignInView::followWorking);
    followWorking();
}

void HalcyraSignInView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The account object asks the service at most once per run; every later call returns at
    // once, so asking on every show costs nothing. The task is its own and outlives the view.
    m_halcyra.loadSignInMethods();
}

void HalcyraSignInView::followWorking()
{
    m_methods->setEnabled(!m_halcyra.isWorking());
}

} // namespace HalcyraUI
