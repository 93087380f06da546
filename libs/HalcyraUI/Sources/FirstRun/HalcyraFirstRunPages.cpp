/*
 * Shows the sign-in offer while the model is on it and removes it otherwise. Phase changes of the
 * account and the widget being shown both make the model re-check, so a sign-in ends the flow.
 */
#include "HalcyraFirstRunPages.h"

#include "Halcyra.h"
#include "HalcyraFirstRunModel.h"
#include "SignUpPage.h"

#include <QVBoxLayout>

namespace HalcyraUI {

using Page = HalcyraFirstRunModel::Page;

HalcyraFirstRunPages::HalcyraFirstRunPages(
    HalcyraKit::Halcyra& halcyra, HalcyraFirstRunModel& model, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , m_halcyra(halcyra)
    , m_model(&model)
    , m_onBack(std::move(onBack))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&model, &HalcyraFirstRunModel::pageChanged, this, &HalcyraFirstRunPages::showPage);
    connect(&halcyra, &HalcyraKit::Halcyra::phaseChanged, this, [this] {
        if (m_model)
            m_model->sync();
    });
    showPage();
}

void HalcyraFirstRunPages::showEvent(QShowEvent* event)
{
    // Syncing on show catches a sign-in made before this widget appeared.
    QWidget::showEvent(event);
    if (m_model)
        m_model->sync();
}

void HalcyraFirstRunPages::showPage()
{
    const bool offer = m_model && m_model->page() == Page::signUp;
    // Nothing to do when the offer's presence already matches the model.
    if (offer == bool(m_signUp))
        return;
    if (!offer) {
        // Deleted later: the page's own button may be what finished the flow.
        m_signUp->hide();
        m_signUp->deleteLater();
        m_signUp = nullptr;
        return;
    }
    // The model's back, when the model has a previous page, takes precedence over the given
    // onBack.
    std::function<void()> back = m_onBack;
    if (m_model->previousPage())
        back = [model = m_model] {
            if (model)
                model->back();
        };
    // The page's finish ends the whole flow through the model.
    m_signUp = new SignUpPage(m_halcyra, std::move(back), [model = m_model] {
        if (model)
            model->move(std::nullopt);
    });
    layout()->addWidget(m_signUp);
    m_signUp->show();
}

} // namespace HalcyraUI
