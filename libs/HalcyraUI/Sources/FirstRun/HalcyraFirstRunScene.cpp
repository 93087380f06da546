/*
 * Hosts the first-run flow in its own fixed-size, closable window and builds the flow afresh each
 * time the window is shown. showEvent makes a model and a flow under the content widget. A hide
 * that the program itself causes finishes any unfinished flow and schedules both for deletion. The
 * model's finish callback leads to finish(), which updates the presentation, opens the host's
 * window, runs onFinish and, unless a hide is already under way, closes the window.
 */
#include "HalcyraFirstRunScene.h"

#include "HalcyraFirstRunFlow.h"
#include "HalcyraFirstRunMetrics.h"
#include "HalcyraFirstRunModel.h"
#include "HalcyraFirstRunPresentation.h"

#include <QHideEvent>
#include <QVBoxLayout>

namespace HalcyraUI {

HalcyraFirstRunScene::HalcyraFirstRunScene(HalcyraKit::Halcyra& halcyra, HalcyraFirstRunIntro intro,
    HalcyraFirstRunPresentation& presentation, std::optional<QString> opening, OpenWindow openWindow, Modifier modifier,
    std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_halcyra(halcyra)
    , m_intro(std::move(intro))
    , m_presentation(presentation)
    , m_opening(std::move(opening))
    , m_openWindow(std::move(openWindow))
    , m_onFinish(std::move(onFinish))
    , m_content(new QWidget(this))
{
    using namespace HalcyraFirstRunMetrics;
    setObjectName(QStringLiteral("halcyra.firstRun"));
    setWindowTitle(m_intro.appName);
    setFixedSize(windowWidth, windowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    // The modifier sees the content widget while it is still empty, before any flow is added to
    // it.
    if (modifier)
        modifier(m_content);
}

bool HalcyraFirstRunScene::presentAtLaunch()
{
    // When the presentation says the first run is not due, the window stays hidden and the caller
    // learns so from false.
    if (!m_presentation.showsFirstRun())
        return false;
    show();
    return true;
}

void HalcyraFirstRunScene::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A model left from this showing means the flow already exists; a show after a hide finds it
    // null and builds a new model and flow.
    if (m_model)
        return;
    m_model = new HalcyraFirstRunModel(m_halcyra, m_presentation.record(), true, this);
    m_model->setOnFinish([this] { finish(); });
    m_flow = new HalcyraFirstRunFlow(m_halcyra, *m_model, m_intro, m_content);
    m_content->layout()->addWidget(m_flow);
    m_flow->show();
}

void HalcyraFirstRunScene::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide the window system reports on its own (a workspace switch) is not the window going.
    if (event->spontaneous() || !m_model)
        return;
    // Moving the model to no page ends the flow and reaches finish(). The flag keeps finish() from
    // calling close() on a window that is already hiding.
    m_leaving = true;
    if (m_model->page())
        m_model->move(std::nullopt);
    m_leaving = false;
    // Later: the hide may come from a button of the flow that is still in its click.
    m_flow->deleteLater();
    m_model->deleteLater();
    // Cleared now rather than at the deferred deletion, so a show that comes before the deletion
    // runs still builds a fresh model and flow.
    m_flow = nullptr;
    m_model = nullptr;
}

void HalcyraFirstRunScene::finish()
{
    m_presentation.setShowsFirstRun(false);
    if (m_opening && m_openWindow)
        m_openWindow(*m_opening);
    if (m_onFinish)
        m_onFinish();
    if (!m_leaving)
        close();
}

} // namespace HalcyraUI
