#include "HalcyraAppKitLinks.h"

#include "Halcyra.h"
#include "HalcyraHandoffText.h"
#include "HalcyraLinkIntake.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace HalcyraUI {

namespace {

HalcyraAppKitLinks::AlertHook& alertHook()
{
    static HalcyraAppKitLinks::AlertHook hook;
    return hook;
}

QCoro::Task<> accepting(HalcyraKit::Halcyra& halcyra, HalcyraKit::HalcyraHandoff handoff)
{
    QCoro::Task<> accepted = halcyra.acceptHandoff(std::move(handoff));
    co_await accepted;
}

// A question that Return never answers: the message box makes its first accepting button the
// default when it is shown, so that choice is undone once it has been made.
class QuestionAlert final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        for (QAbstractButton* button : buttons()) {
            if (auto* push = qobject_cast<QPushButton*>(button))
                push->setDefault(false);
        }
    }
};

// Room for the texts, so that a short error message is not wrapped into a narrow column.
constexpr int alertTextWidth = 340;

// Texts from the service (addresses, error messages) are shown as written, never read as markup;
// the title is set in bold, as an alert's question is.
void setTexts(QMessageBox& alert, const QString& title, const QString& message)
{
    alert.setTextFormat(Qt::PlainText);
    alert.setText(title);
    alert.setInformativeText(message);
    if (auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    if (auto* label = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout())) {
        grid->addItem(new QSpacerItem(alertTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// A button that Return never presses: neither the dialog's default nor made default by focus.
QPushButton* plainButton(QMessageBox& alert, const QString& title, QMessageBox::ButtonRole role, const QString& name)
{
    QPushButton* button = alert.addButton(title, role);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

void halcyraLinks(QWidget* window, HalcyraKit::Halcyra& halcyra)
{
    HalcyraLinkIntake::of(halcyra);
    HalcyraAppKitLinks& links = HalcyraAppKitLinks::start(halcyra);
    links.addWindow(window);
}

HalcyraAppKitLinks::HalcyraAppKitLinks(HalcyraKit::Halcyra& halcyra)
    : QObject(&halcyra)
    , m_halcyra(halcyra)
{
    setObjectName(QStringLiteral("halcyra.handoffWatcher"));
    connect(&halcyra, &HalcyraKit::Halcyra::pendingHandoffChanged, this, &HalcyraAppKitLinks::changed);
    connect(&halcyra, &HalcyraKit::Halcyra::handoffErrorChanged, this, &HalcyraAppKitLinks::changed);
}

HalcyraAppKitLinks& HalcyraAppKitLinks::start(HalcyraKit::Halcyra& halcyra)
{
    if (auto* existing = halcyra.findChild<HalcyraAppKitLinks*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* links = new HalcyraAppKitLinks(halcyra);
    // What is pending at start is looked at once the caller has returned to the event loop.
    QTimer::singleShot(0, links, &HalcyraAppKitLinks::watch);
    return *links;
}

void HalcyraAppKitLinks::addWindow(QWidget* window)
{
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

void HalcyraAppKitLinks::setAlertHook(AlertHook hook)
{
    alertHook() = std::move(hook);
}

std::optional<HandoffPrompt> HalcyraAppKitLinks::prompt() const
{
    if (const auto& handoff = m_halcyra.pendingHandoff())
        return HandoffPrompt(*handoff);
    if (const auto& error = m_halcyra.handoffError())
        return HandoffPrompt(*error);
    return std::nullopt;
}

void HalcyraAppKitLinks::changed()
{
    if (m_changed)
        return;
    m_changed = true;
    // Coalesced: several changes in one turn of the event loop are looked at once.
    if (!m_watching)
        QTimer::singleShot(0, this, &HalcyraAppKitLinks::watch);
}

void HalcyraAppKitLinks::watch()
{
    // While an alert is up the loop below is still running; it sees the change afterwards.
    if (m_watching)
        return;
    m_watching = true;
    while (m_changed) {
        m_changed = false;
        const std::optional<HandoffPrompt> current = prompt();
        if (!current)
            continue;
        if (const auto* handoff = std::get_if<HalcyraKit::HalcyraHandoff>(&*current))
            ask(*handoff);
        else
            tell(std::get<HalcyraKit::HalcyraError>(*current));
    }
    m_watching = false;
}

void HalcyraAppKitLinks::ask(const HalcyraKit::HalcyraHandoff& handoff)
{
    if (m_answered == handoff.id)
        return;
    QuestionAlert alert(window());
    alert.setObjectName(QStringLiteral("halcyra.handoff.question"));
    setTexts(alert, HalcyraHandoffText::title(handoff), HalcyraHandoffText::message(handoff));
    QPushButton* accept = plainButton(alert, HalcyraHandoffText::acceptTitle(handoff), QMessageBox::AcceptRole,
        QStringLiteral("halcyra.handoff.accept"));
    QPushButton* decline = plainButton(
        alert, HalcyraHandoffText::declineTitle(), QMessageBox::RejectRole, QStringLiteral("halcyra.handoff.decline"));
    alert.setEscapeButton(decline);
    activate();
    // A question replaced or answered while the application came forward is not shown.
    if (!m_halcyra.pendingHandoff() || m_halcyra.pendingHandoff()->id != handoff.id)
        return;
    run(alert);
    m_answered = handoff.id;
    if (alert.clickedButton() == accept)
        accepting(m_halcyra, handoff);
    else
        m_halcyra.declineHandoff(handoff);
}

void HalcyraAppKitLinks::tell(const HalcyraKit::HalcyraError& error)
{
    QMessageBox alert(window());
    alert.setObjectName(QStringLiteral("halcyra.handoff.error"));
    setTexts(alert, HalcyraHandoffText::errorTitle(), error.message());
    QPushButton* ok = plainButton(alert, HalcyraHandoffText::errorButtonTitle(), QMessageBox::AcceptRole,
        QStringLiteral("halcyra.handoff.dismissError"));
    alert.setDefaultButton(ok);
    alert.setEscapeButton(ok);
    activate();
    run(alert);
    // A different error that arrived meanwhile stays, and is told next.
    if (m_halcyra.handoffError() == error)
        m_halcyra.dismissHandoffError();
}

void HalcyraAppKitLinks::activate()
{
    if (QWidget* parent = window()) {
        parent->raise();
        parent->activateWindow();
    }
}

void HalcyraAppKitLinks::run(QMessageBox& alert)
{
    alert.setWindowModality(Qt::ApplicationModal);
    if (alertHook()) {
        QTimer::singleShot(0, &alert, [&alert] {
            if (const AlertHook& current = alertHook())
                current(alert);
        });
    }
    alert.exec();
}

QWidget* HalcyraAppKitLinks::window() const
{
    for (const QPointer<QWidget>& window : m_windows) {
        if (window)
            return window->window();
    }
    return nullptr;
}

} // namespace HalcyraUI
