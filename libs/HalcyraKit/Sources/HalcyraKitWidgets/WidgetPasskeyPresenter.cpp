#include "WidgetPasskeyPresenter.h"

#include "PasskeyPromptDialog.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace HalcyraKit {

namespace {

class DialogPrompt final : public PasskeyPrompt {
public:
    DialogPrompt(PasskeyPromptDialog* dialog, QMetaObject::Connection cancelling)
        : m_dialog(dialog)
        , m_cancelling(std::move(cancelling))
    {
    }
    // Closing the prompt because the ceremony ended is not the user cancelling it.
    ~DialogPrompt() override
    {
        QObject::disconnect(m_cancelling);
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }

private:
    QPointer<PasskeyPromptDialog> m_dialog;
    QMetaObject::Connection m_cancelling;
};

} // namespace

QObject* WidgetPasskeyPresenter::activeWindow() const
{
    return QApplication::activeWindow();
}

QList<PasskeyPresenter::Window> WidgetPasskeyPresenter::windows() const
{
    // The GUI's window list keeps creation order, which the widget list does not.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    QList<Window> result;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        const auto widget = std::find_if(widgets.begin(), widgets.end(),
            [window](QWidget* candidate) { return candidate->windowHandle() == window; });
        // A prompt on a menu or a tool tip would vanish with it.
        if (widget == widgets.end() || (*widget)->windowType() == Qt::Popup || (*widget)->windowType() == Qt::ToolTip)
            continue;
        result.append({ *widget, (*widget)->isVisible() });
    }
    return result;
}

std::unique_ptr<PasskeyPrompt> WidgetPasskeyPresenter::showPrompt(
    QObject* anchor, PasskeyCeremony ceremony, std::function<void()> cancel)
{
    auto* dialog = new PasskeyPromptDialog(ceremony, qobject_cast<QWidget*>(anchor));
    auto cancelling = QObject::connect(dialog, &QDialog::rejected, dialog, std::move(cancel));
    dialog->show();
    return std::make_unique<DialogPrompt>(dialog, std::move(cancelling));
}

} // namespace HalcyraKit
