/*
 * Builds the account settings form and keeps it in step with the account object found through
 * HalcyraEnvironment. The sections run, in order: sign-in with the identity header and Add
 * Passkey, an optional apps link, a message line, the host's own settings when given, the two
 * sign-out buttons, and Delete Account. Each operation clears both messages, then runs as a
 * coroutine that holds guarded pointers to the view and the account object. A failure, or a
 * passkey's success, lands in the passkey footer or the message section. The form is disabled
 * while the account object works, and finished sign-outs or deletions dismiss the view when the
 * environment asks.
 */
#include "HalcyraAccountView.h"

#include "Cancellation.h"
#include "Halcyra.h"
#include "HalcyraAccountHeader.h"
#include "HalcyraCatalog.h"
#include "HalcyraEnvironment.h"
#include "HalcyraForm.h"
#include "HalcyraIdentity.h"
#include "HalcyraScreen.h"
#include "HalcyraSheetContent.h"
#include "HalcyraSymbols.h"
#include "TextStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

using namespace HalcyraAccountViewMetrics;

// The red of destructive actions, readable on light and dark rows.
constexpr auto destructiveColor = "#d70015";

namespace {

QString tr(const char* text)
{
    // Every string of the view is translated in the "HalcyraAccountView" context.
    return QCoreApplication::translate("HalcyraAccountView", text);
}

QPushButton* formButton(const QString& title, const QString& identifier)
{
    auto* button = new QPushButton(title);
    button->setObjectName(identifier);
    button->setFlat(true);
    // Flat, borderless and left-aligned, so the button reads as a form row rather than a push
    // button.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"));
    return button;
}

} // namespace

// m_halcyra may be null; the uses below check it, and without it the view still builds every
// section.
HalcyraAccountView::HalcyraAccountView(QWidget* parent, QWidget* appSettings)
    : QWidget(parent)
    , m_halcyra(HalcyraEnvironment::halcyra(this))
    , m_form(new HalcyraForm(this))
{
    setObjectName(QStringLiteral("halcyra.accountView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    buildSignInSection();

    // The apps link is left out only in the account app itself.
    if (hasAppsSection()) {
        auto* apps = new HalcyraFormSection;
        apps->setObjectName(QStringLiteral("halcyra.account.appsSection"));
        QPushButton* button = formButton(tr("Vexlo Apps…"), QStringLiteral("halcyra.account.apps"));
        button->setIcon(HalcyraSymbols::icon(
            QStringLiteral("square.grid.2x2"), symbolSide, InterfaceComponents::tintColor(palette())));
        connect(button, &QPushButton::clicked, this, &HalcyraAccountView::showApps);
        apps->addRow(rowHolding(button));
        apps->setFooterText(tr("Each app opens signed in to this account."));
        m_form->addSection(apps);
    }

    // Built empty; updateMessages hides the section until an operation leaves a message.
    m_messageSection = new HalcyraFormSection;
    m_messageLabel = formText(QString());
    m_messageLabel->setObjectName(QStringLiteral("halcyra.account.message"));
    m_messageSection->addRow(m_messageLabel);
    m_form->addSection(m_messageSection);

    // The host's widget gets a section of its own, between the messages and signing out.
    if (appSettings) {
        auto* host = new HalcyraFormSection;
        host->addRow(appSettings);
        m_form->addSection(host);
    }

    auto* signOut = new HalcyraFormSection;
    QPushButton* signOutButton = formButton(tr("Sign Out"), QStringLiteral("halcyra.account.signOut"));
    connect(signOutButton, &QPushButton::clicked, this, &HalcyraAccountView::signOut);
    signOut->addRow(rowHolding(signOutButton));
    QPushButton* everywhere = formButton(
        tr("Sign Out Everywhere") + QStringLiteral("…"), QStringLiteral("halcyra.account.signOutEverywhere"));
    connect(everywhere, &QPushButton::clicked, this, &HalcyraAccountView::confirmSignOutEverywhere);
    signOut->addRow(rowHolding(everywhere));
    signOut->setFooterText(tr("Signing out affects every Vexlo app on this device. Sign Out Everywhere also signs "
                              "out your other devices and the web."));
    m_form->addSection(signOut);

    auto* deletion = new HalcyraFormSection;
    QPushButton* deleteButton
        = formButton(tr("Delete Account") + QStringLiteral("…"), QStringLiteral("halcyra.account.delete"));
    // Appends to the style from formButton, so the flat look stays and only the text turns red.
    deleteButton->setStyleSheet(
        deleteButton->styleSheet() + QStringLiteral(" QPushButton { color: %1; }").arg(destructiveColor));
    connect(deleteButton, &QPushButton::clicked, this, &HalcyraAccountView::confirmDelete);
    deletion->addRow(rowHolding(deleteButton));
    m_form->addSection(deletion);

    // The view takes the title that the content carries after halcyraScreen has set it up as the
    // account sheet.
    halcyraScreen(m_form->content(), HalcyraSheet::account);
    setWindowTitle(m_form->content()->windowTitle());

    if (m_halcyra) {
        connect(m_halcyra, &HalcyraKit::Halcyra::accountChanged, this, &HalcyraAccountView::updateIdentity);
        connect(m_halcyra, &HalcyraKit::Halcyra::isWorkingChanged, this, &HalcyraAccountView::updateWorking);
    }
    // Run once now for the initial state, since the signals above report only later changes.
    // Without an account object this leaves no header, no messages and an enabled form.
    updateIdentity();
    updateMessages();
    updateWorking();
}

void HalcyraAccountView::buildSignInSection()
{
    auto* section = new HalcyraFormSection;
    section->setObjectName(QStringLiteral("halcyra.account.signInSection"));
    m_headerStack = new QWidget;
    auto* stack = new QVBoxLayout(m_headerStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(headerSpacing);
    QLabel* heading = formText(tr("Sign-in"));
    heading->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::headline));
    stack->addWidget(heading);
    section->setHeader(m_headerStack);

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(formText(tr("Passkey")));
    line->addStretch(1);
    auto* add = new QPushButton(tr("Add…"));
    add->setObjectName(QStringLiteral("halcyra.account.addPasskey"));
    add->setAccessibleName(tr("Add a Passkey"));
    connect(add, &QPushButton::clicked, this, &HalcyraAccountView::addPasskey);
    line->addWidget(add);
    section->addRow(row);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(footerSpacing);
    m_passkeyLabel = formText(QString());
    m_passkeyLabel->setObjectName(QStringLiteral("halcyra.account.passkeyMessage"));
    m_passkeyLabel->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    footerLayout->addWidget(m_passkeyLabel);
    section->setFooter(footer);
    m_form->addSection(section);
}

bool HalcyraAccountView::hasAppsSection() const
{
    // Without an account object the section is shown; with one, it is hidden only when the
    // configured app is the account app.
    return !m_halcyra || m_halcyra->configuration().appID != HalcyraKit::HalcyraCatalog::accountApp().id;
}

void HalcyraAccountView::updateIdentity()
{
    // The old header is dropped on every change, so signing out leaves none and a new account gets
    // a fresh one.
    delete m_identityHeader;
    m_identityHeader = nullptr;
    const std::optional<HalcyraKit::HalcyraAccount> account = m_halcyra ? m_halcyra->account() : std::nullopt;
    if (!account)
        return;
    m_identityHeader = new HalcyraAccountHeader(HalcyraIdentity(*account), m_headerStack);
    m_identityHeader->setObjectName(QStringLiteral("halcyra.account"));
    // Index 0 puts the identity above the "Sign-in" heading in the section's header.
    static_cast<QVBoxLayout*>(m_headerStack->layout())->insertWidget(0, m_identityHeader);
}

void HalcyraAccountView::updateMessages()
{
    m_passkeyLabel->setText(m_passkeyMessage.value_or(QString()));
    // Hides the whole footer widget, not only the label, so no empty footer space remains.
    m_passkeyLabel->parentWidget()->setVisible(m_passkeyMessage.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageSection->setVisible(m_message.has_value());
}

void HalcyraAccountView::updateWorking()
{
    // The whole form is disabled while the account object works, sign-out and delete included.
    m_form->setEnabled(!(m_halcyra && m_halcyra->isWorking()));
}

void HalcyraAccountView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing here waits for the refresh: the account object publishes what it learns.
    refreshAccount(m_halcyra);
}

QCoro::Task<> HalcyraAccountView::refreshAccount(QPointer<HalcyraKit::Halcyra> halcyra)
{
    // The pointer arrives by value as a QPointer, so the coroutine checks its own copy rather than
    // the view's member.
    if (!halcyra)
        co_return;
    QCoro::Task<> refreshing = halcyra->refresh();
    co_await refreshing;
}

void HalcyraAccountView::addPasskey()
{
    run(Answer::passkeyMessage, Operation::addPasskey);
}

void HalcyraAccountView::signOut()
{
    // Signing out cannot fail and leaves the outcomes as they are.
    performSignOut(this, m_halcyra);
}

void HalcyraAccountView::confirmSignOutEverywhere()
{
    confirm(tr("Sign out everywhere?"),
        tr("This signs you out of Halcyra in every Vexlo app, on all your devices and on the web."),
        tr("Sign Out Everywhere"), QStringLiteral("halcyra.account.confirmSignOutEverywhere"),
        Operation::signOutEverywhere);
}

void HalcyraAccountView::confirmDelete()
{
    confirm(tr("Delete your Halcyra account?"), tr("This signs you out of every Vexlo app on every device."),
        tr("Delete Account"), QStringLiteral("halcyra.account.confirmDelete"), Operation::deleteAccount);
}

void HalcyraAccountView::confirm(
    const QString& title, const QString& text, const QString& action, const QString& identifier, Operation operation)
{
    // Only one confirmation is open at a time; a request while one is up is ignored.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    // Deleted once closed; window-modal, so only this window is blocked while it is up.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(title);
    box->setInformativeText(text);
    QPushButton* destructive = box->addButton(action, QMessageBox::DestructiveRole);
    destructive->setObjectName(identifier);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the Escape button, so neither Return nor Escape starts the
    // destructive operation.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, destructive, operation] {
        // Any other way of closing the box, Cancel and Escape included, runs nothing.
        if (box->clickedButton() == destructive)
            run(Answer::message, operation);
    });
    m_confirmation = box;
    box->open();
}

void HalcyraAccountView::showApps()
{
    // A sheet that is already open is not opened again.
    if (m_appsSheet)
        return;
    m_appsSheet = new HalcyraSheetContent(HalcyraSheet::apps, this);
    m_appsSheet->open();
}

void HalcyraAccountView::run(Answer answer, Operation operation)
{
    // Both messages are cleared before any operation, so an old outcome never sits beside a
    // running one.
    m_message.reset();
    m_passkeyMessage.reset();
    updateMessages();
    perform(this, m_halcyra, answer, operation);
}

void HalcyraAccountView::dismissIfDone()
{
    // The view is dismissed only when the environment both asks for it and supplies a dismiss
    // action.
    if (!HalcyraEnvironment::dismissesWhenDone(this))
        return;
    if (const std::optional<HalcyraDismiss> dismiss = HalcyraEnvironment::dismiss(this))
        (*dismiss)();
}

QCoro::Task<> HalcyraAccountView::perform(
    QPointer<HalcyraAccountView> self, QPointer<HalcyraKit::Halcyra> halcyra, Answer answer, Operation operation)
{
    if (!halcyra)
        co_return;
    std::optional<QString> failure;
    // Any operation other than addPasskey and signOutEverywhere deletes the account.
    try {
        QCoro::Task<> task = operation == Operation::addPasskey ? halcyra->addPasskey()
            : operation == Operation::signOutEverywhere         ? halcyra->signOutEverywhere()
                                                                : halcyra->deleteAccount();
        co_await task;
    } catch (const Platform::CancellationError&) {
        // A cancelled operation leaves no message at all.
        co_return;
    } catch (const std::exception& error) {
        // Any other failure keeps the exception's text, shown only if the view still exists.
        failure = QString::fromUtf8(error.what());
    }
    // The view may have closed meanwhile; the operation's outcome then has no place to go.
    if (!self)
        co_return;
    // The failure goes to the message section or the passkey footer, as the caller's Answer chose,
    // and the view stays open.
    if (failure) {
        (answer == Answer::message ? self->m_message : self->m_passkeyMessage) = failure;
        self->updateMessages();
        co_return;
    }
    if (operation == Operation::addPasskey) {
        // A passkey's success is reported in the footer, and the view stays open.
        self->m_passkeyMessage = tr("Passkey added. Use it to sign in to Halcyra anywhere.");
        self->updateMessages();
        co_return;
    }
    // Signing out everywhere and deleting the account dismiss the view on success.
    self->dismissIfDone();
}

QCoro::Task<> HalcyraAccountView::performSignOut(
    QPointer<HalcyraAccountView> self, QPointer<HalcyraKit::Halcyra> halcyra)
{
    if (!halcyra)
        co_return;
    QCoro::Task<> signingOut = halcyra->signOut();
    co_await signingOut;
    // The view is checked after the await, as in perform, since it may have closed meanwhile.
    if (self)
        self->dismissIfDone();
}

} // namespace HalcyraUI
