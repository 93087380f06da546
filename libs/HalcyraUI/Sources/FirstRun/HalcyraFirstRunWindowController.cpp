/*
 * Hosts the first-run flow in a window the controller owns, built once with one model for the
 * controller's whole lifetime. The model is a child of the controller and drives a flow placed in
 * the window. The window keeps a guarded pointer to the model, so Escape or closing can finish a
 * flow that still has a page. When the model finishes, its callback closes the window if the
 * controller still exists, then runs the caller's onFinish.
 */
#include "HalcyraFirstRunWindowController.h"

#include "HalcyraFirstRunFlow.h"
#include "HalcyraFirstRunMetrics.h"
#include "HalcyraFirstRunModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace HalcyraUI {

// The controller's window: closable only, of the first run's size, finishing the flow when
// it is cancelled or closed before the flow is done.
class HalcyraFirstRunWindowController::FirstRunWindow final : public QWidget {
public:
    explicit FirstRunWindow(HalcyraFirstRunModel* model)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        , m_model(model)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is consumed here and not passed on, so its only effect is finishing the flow.
        if (event->key() == Qt::Key_Escape) {
            finishFlow();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Runs before the base class accepts the close. A model with no page is left alone, so a
        // close that comes after the flow is done does not move it again.
        finishFlow();
        QWidget::closeEvent(event);
    }

private:
    void finishFlow()
    {
        if (m_model && m_model->page())
            m_model->move(std::nullopt);
    }

    QPointer<HalcyraFirstRunModel> m_model;
};

HalcyraFirstRunWindowController::HalcyraFirstRunWindowController(HalcyraKit::Halcyra& halcyra,
    HalcyraFirstRunIntro intro, std::optional<HalcyraFirstRunRecord> record, std::function<void()> onFinish,
    QObject* parent)
    : QObject(parent)
    , m_model(new HalcyraFirstRunModel(halcyra, std::move(record), true, this))
    , m_window(std::make_unique<FirstRunWindow>(m_model))
{
    using namespace HalcyraFirstRunMetrics;
    m_window->setObjectName(QStringLiteral("halcyra.firstRun"));
    m_window->setWindowTitle(intro.appName);
    m_window->setFixedSize(windowWidth, windowHeight);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HalcyraFirstRunFlow(halcyra, *m_model, std::move(intro)));

    // The controller is captured as a guarded pointer, so a finish after the controller is gone
    // skips the window and still runs onFinish.
    m_model->setOnFinish([controller = QPointer(this), onFinish = std::move(onFinish)] {
        if (controller)
            controller->m_window->close();
        if (onFinish)
            onFinish();
    });
}

// Defined here, where FirstRunWindow is a complete type, so the unique_ptr can destroy it.
HalcyraFirstRunWindowController::~HalcyraFirstRunWindowController() = default;

QWidget* HalcyraFirstRunWindowController::window() const
{
    return m_window.get();
}

void HalcyraFirstRunWindowController::showWindow()
{
    // Without a primary screen the window is shown wherever the system places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        // Centres the whole frame, decorations included, on the part of the screen that windows
        // may use.
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
}

} // namespace HalcyraUI
