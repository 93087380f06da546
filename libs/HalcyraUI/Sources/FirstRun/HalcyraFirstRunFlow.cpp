/*
 * Hosts the whole first run in one widget and switches between the intro and the later pages
 * whenever the model's page changes. Each view is created the first time it is needed and is
 * afterwards only shown or hidden, so switching back and forth reuses it. Escape finishes the flow
 * through the model while the intro is shown.
 */
#include "HalcyraFirstRunFlow.h"

#include "HalcyraFirstRunMetrics.h"
#include "HalcyraFirstRunModel.h"
#include "HalcyraFirstRunPages.h"
#include "IntroPage.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace HalcyraUI {

using Page = HalcyraFirstRunModel::Page;

HalcyraFirstRunFlow::HalcyraFirstRunFlow(
    HalcyraKit::Halcyra& halcyra, HalcyraFirstRunModel& model, HalcyraFirstRunIntro intro, QWidget* parent)
    : QWidget(parent)
    , m_halcyra(halcyra)
    , m_model(&model)
    , m_introContent(std::move(intro))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    using namespace HalcyraFirstRunMetrics;
    setMinimumSize(flowMinimumWidth, flowMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_escape->setContext(Qt::WindowShortcut);
    // The model is held weakly; once it is gone Escape does nothing.
    connect(m_escape, &QShortcut::activated, this, [this] {
        if (m_model)
            m_model->move(std::nullopt);
    });
    connect(&model, &HalcyraFirstRunModel::pageChanged, this, &HalcyraFirstRunFlow::showPage);
    // Run once here so the first page is in place before the widget is shown; pageChanged drives
    // it from then on.
    showPage();
}

QSize HalcyraFirstRunFlow::sizeHint() const
{
    return { HalcyraFirstRunMetrics::windowWidth, HalcyraFirstRunMetrics::windowHeight };
}

void HalcyraFirstRunFlow::showPage()
{
    // A finished flow (no page) or a deleted model counts as not the intro, so the pages view is
    // shown; it displays nothing when there is no sign-in offer.
    const bool intro = m_model && m_model->page() == Page::intro;
    // The sign-in offer's Not Now answers Escape with the same finish; two shortcuts for one key
    // in a window would cancel each other out, so the flow's own stands aside while it is shown.
    m_escape->setEnabled(intro);
    if (intro && !m_intro) {
        m_intro = new IntroPage(m_introContent, [model = m_model] {
            if (model)
                model->next();
        });
        layout()->addWidget(m_intro);
    }
    if (!intro && !m_pages && m_model) {
        // No fallback back action is passed, so a back button exists only when the model has a
        // previous page.
        m_pages = new HalcyraFirstRunPages(m_halcyra, *m_model, {});
        layout()->addWidget(m_pages);
    }
    if (m_intro)
        m_intro->setVisible(intro);
    if (m_pages)
        m_pages->setVisible(!intro);
}

} // namespace HalcyraUI
