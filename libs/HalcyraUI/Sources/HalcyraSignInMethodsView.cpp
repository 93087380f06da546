/*
 * Builds the sign-in form in one of two layouts and drives each sign-in step. The constructor
 * makes the shared controls, places them as grouped form sections or a centred page column, and
 * calls refresh whenever the account object's methods or pending email sign-in change, and when
 * the widget is shown or reparented. Each button starts an asynchronous step through attempt; run
 * turns its outcome into an error line, an optional follow-up on the form, or closing the
 * presentation once signed in. Web sign-in waits on the authentication session while the link
 * intake hands the redirect link to it.
 */
#include "HalcyraSignInMethodsView.h"

#include "BalancedLines.h"
#include "ButtonStyles.h"
#include "Cancellation.h"
#include "Graphemes.h"
#include "Halcyra.h"
#include "HalcyraDeployment.h"
#include "HalcyraEnvironment.h"
#include "HalcyraError.h"
#include "HalcyraLinkIntake.h"
#include "HalcyraText.h"
#include "HalcyraWebAuthenticationSession.h"
#include "MethodsFooter.h"
#include "SignInErrorLine.h"
#include "SymbolView.h"
#include "TextFieldStyle.h"
#include "TextStyle.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

using HalcyraKit::Halcyra;
using namespace InterfaceComponents;

namespace {

QPushButton* button(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    result->setObjectName(identifier);
    // Not auto-default, so Return in a text field does not press whichever button has focus
    // nearby.
    result->setAutoDefault(false);
    return result;
}

QLabel* secondaryLabel(TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so email addresses and error messages are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(style));
    useSecondaryTextColor(label);
    return label;
}

// One section of a grouped form: a rounded panel holding its rows.
QFrame* formSection(QWidget* parent)
{
    auto* section = new QFrame(parent);
    section->setFrameShape(QFrame::StyledPanel);
    section->setAutoFillBackground(true);
    section->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(section);
    layout->setSpacing(HalcyraSignInMetrics::formRowSpacing);
    return section;
}

// The returned text is dropped; only whether sending finishes or throws matters to attempt.
QCoro::Task<> sendingCode(Halcyra* halcyra, QString email)
{
    QCoro::Task<QString> sending = halcyra->sendCode(std::move(email));
    co_await sending;
}

} // namespace

HalcyraSignInMethods::HalcyraSignInMethods(HalcyraKit::Halcyra& halcyra, HalcyraSignInPrompt prompt, Layout layout,
    QWidget* parent, HalcyraWebAuthenticationSession* webSession)
    : QWidget(parent)
    , m_halcyra(halcyra)
    , m_prompt(std::move(prompt))
    , m_layout(layout)
    , m_webSession(webSession ? webSession : &HalcyraWebAuthenticationSession::shared())
{
    m_web = button(tr("Continue with %1\u2026").arg(QLatin1String(HalcyraKit::HalcyraDeployment::webHost)),
        QStringLiteral("halcyra.signIn.web"), this);
    m_footer = new MethodsFooter(halcyra, this);
    m_passkey = button(tr("Sign In with a Passkey\u2026"), QStringLiteral("halcyra.signIn.passkey"), this);
    m_errorLine = new SignInErrorLine(this);

    connect(m_web, &QPushButton::clicked, this, &HalcyraSignInMethods::signInOnTheWeb);
    connect(m_passkey, &QPushButton::clicked, this, &HalcyraSignInMethods::signInWithPasskey);

    // Both builders use the controls made above and set m_emailSection, m_codeSent and
    // m_errorSection, which refresh needs, so refresh can only run after this.
    if (layout == Layout::form)
        buildForm();
    else
        buildPage();

    connect(&halcyra, &Halcyra::signInMethodsChanged, this, &HalcyraSignInMethods::refresh);
    connect(&halcyra, &Halcyra::emailSignInChanged, this, &HalcyraSignInMethods::refresh);
    // The first refresh sets visibility and button states before the form is ever shown.
    refresh();
}

QWidget* HalcyraSignInMethods::buildHeader()
{
    using namespace HalcyraSignInMetrics;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new SymbolView(
        QStringLiteral("person.crop.circle"), headerSymbolSize, std::nullopt, SystemSymbol::Weight::regular, header);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(headerTextSpacing);
    // Only buildForm makes a header, so m_headline stays null in the page layout and refresh
    // checks for that.
    m_headline = new QLabel(tr("Sign In to Halcyra"), header);
    m_headline->setFont(textStyleFont(TextStyle::headline));
    titles->addWidget(m_headline);
    // The prompt row exists only when the prompt has a line; its object name is empty when it has
    // no identifier.
    if (const auto line = m_prompt.line()) {
        auto* prompt = secondaryLabel(TextStyle::body, header);
        prompt->setText(*line);
        prompt->setObjectName(m_prompt.identifier().value_or(QString()));
        titles->addWidget(prompt);
    }
    row->addLayout(titles, 1);
    return header;
}

QWidget* HalcyraSignInMethods::buildEmailFields()
{
    using namespace HalcyraSignInMetrics;
    auto* fields = new QWidget(this);
    auto* layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(formRowSpacing);

    // The address stage and the code stage below are never shown together: refresh shows one
    // depending on whether an email sign-in is pending.
    m_addressStage = new QWidget(fields);
    auto* address = new QVBoxLayout(m_addressStage);
    address->setContentsMargins(0, 0, 0, 0);
    address->setSpacing(formRowSpacing);
    m_email = new QLineEdit(m_addressStage);
    m_email->setObjectName(QStringLiteral("halcyra.signIn.email"));
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_email->setAccessibleName(tr("Email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    roundedRectangleTextField(m_email);
    address->addWidget(m_email);
    m_send = button(tr("Email Me a Code"), QStringLiteral("halcyra.signIn.sendCode"), m_addressStage);
    // The page layout centres the send button; the form keeps it at the leading edge.
    address->addWidget(m_send, 0, m_layout == Layout::page ? Qt::AlignHCenter : Qt::AlignLeading);
    layout->addWidget(m_addressStage);

    m_codeStage = new QWidget(fields);
    auto* code = new QVBoxLayout(m_codeStage);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(formRowSpacing);
    m_code = new QLineEdit(m_codeStage);
    m_code->setObjectName(QStringLiteral("halcyra.signIn.code"));
    m_code->setAccessibleName(tr("Code"));
    m_code->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    roundedRectangleTextField(m_code);
    code->addWidget(m_code);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(formRowSpacing);
    m_verify = button(tr("Sign In"), QStringLiteral("halcyra.signIn.verify"), m_codeStage);
    auto* change = button(tr("Use a Different Email"), QStringLiteral("halcyra.signIn.changeEmail"), m_codeStage);
    // The page adds stretch on both sides to centre the pair; the form only adds trailing stretch,
    // leaving the buttons at the leading edge.
    if (m_layout == Layout::page)
        buttons->addStretch(1);
    buttons->addWidget(m_verify);
    buttons->addWidget(change);
    buttons->addStretch(1);
    code->addLayout(buttons);
    layout->addWidget(m_codeStage);

    // Either text changing re-evaluates which buttons are enabled.
    connect(m_email, &QLineEdit::textChanged, this, &HalcyraSignInMethods::refreshButtons);
    connect(m_code, &QLineEdit::textChanged, this, &HalcyraSignInMethods::refreshButtons);
    // Return reaches sendCode even while the send button is disabled, so sendCode checks the
    // address again.
    connect(m_email, &QLineEdit::returnPressed, this, &HalcyraSignInMethods::sendCode);
    connect(m_send, &QPushButton::clicked, this, &HalcyraSignInMethods::sendCode);
    connect(m_verify, &QPushButton::clicked, this, &HalcyraSignInMethods::signInWithCode);
    connect(change, &QPushButton::clicked, this, &HalcyraSignInMethods::changeEmail);
    return fields;
}

void HalcyraSignInMethods::buildForm()
{
    using namespace HalcyraSignInMetrics;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(formSectionSpacing);

    QFrame* methods = formSection(this);
    methods->layout()->addWidget(buildHeader());
    auto* webGroup = new QVBoxLayout;
    webGroup->setSpacing(webGroupSpacing);
    webGroup->addWidget(m_web, 0, Qt::AlignLeading);
    m_footer->setFont(textStyleFont(TextStyle::callout));
    useSecondaryTextColor(m_footer);
    webGroup->addWidget(m_footer);
    // The cast is needed for addLayout; formSection always gives its frame a QVBoxLayout.
    static_cast<QVBoxLayout*>(methods->layout())->addLayout(webGroup);
    methods->layout()->addWidget(m_passkey);
    methods->layout()->setAlignment(m_passkey, Qt::AlignLeading);
    layout->addWidget(methods);

    m_emailSection = new QWidget(this);
    auto* email = new QVBoxLayout(m_emailSection);
    email->setContentsMargins(0, 0, 0, 0);
    email->setSpacing(webGroupSpacing);
    QFrame* fields = formSection(m_emailSection);
    fields->layout()->addWidget(buildEmailFields());
    email->addWidget(fields);
    m_codeSent = secondaryLabel(TextStyle::callout, m_emailSection);
    email->addWidget(m_codeSent);
    layout->addWidget(m_emailSection);

    // In the form layout the error line sits in its own panel, and refresh hides the whole panel;
    // in the page layout m_errorSection is the line itself.
    m_errorSection = formSection(this);
    m_errorSection->layout()->addWidget(m_errorLine);
    layout->addWidget(m_errorSection);
}

void HalcyraSignInMethods::buildPage()
{
    using namespace HalcyraSignInMetrics;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(pageColumnMaxWidth);
    setControlSize(column, ControlSize::large);
    outer->addStretch(1);
    // With stretch 1000 against 1 on each side, the column takes nearly all the width until its
    // maximum, after which the side stretches share the rest and centre it.
    outer->addWidget(column, 1000);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pageSpacing);

    auto* methods = new QVBoxLayout;
    methods->setSpacing(pageGroupSpacing);
    borderedProminentButton(m_web);
    methods->addWidget(m_web);
    m_footer->setFont(textStyleFont(TextStyle::subheadline));
    m_footer->setAlignment(Qt::AlignHCenter);
    useSecondaryTextColor(m_footer);
    methods->addWidget(new BalancedLines(m_footer, column));
    layout->addLayout(methods);

    layout->addWidget(m_passkey);

    m_emailSection = new QWidget(column);
    auto* email = new QVBoxLayout(m_emailSection);
    email->setContentsMargins(0, 0, 0, 0);
    email->setSpacing(pageGroupSpacing);
    QLabel* orEmail = secondaryLabel(TextStyle::subheadline, m_emailSection);
    orEmail->setText(tr("Or use your email"));
    orEmail->setAlignment(Qt::AlignHCenter);
    email->addWidget(orEmail);
    email->addWidget(buildEmailFields());
    m_codeSent = secondaryLabel(TextStyle::subheadline, m_emailSection);
    m_codeSent->setAlignment(Qt::AlignHCenter);
    email->addWidget(m_codeSent);
    layout->addWidget(m_emailSection);

    // Aliasing the line as the section lets refresh hide it the same way in both layouts.
    m_errorSection = m_errorLine;
    // Full width: a wrapped message cut to its one-line width would lose its other lines.
    layout->addWidget(m_errorLine);
}

bool HalcyraSignInMethods::event(QEvent* event)
{
    // Whether the form sits in the settings pane is known only once it is in its host.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

void HalcyraSignInMethods::refresh()
{
    if (m_headline)
        m_headline->setVisible(HalcyraEnvironment::isSettingsPane(this));
    m_passkey->setVisible(m_halcyra.offersPasskey());
    m_emailSection->setVisible(m_halcyra.offersEmailCode());

    const std::optional<HalcyraKit::HalcyraEmailSignIn>& pending = m_halcyra.emailSignIn();
    // A pending email sign-in switches from the address stage to the code stage and shows where
    // the code went.
    m_addressStage->setVisible(!pending);
    m_codeStage->setVisible(pending.has_value());
    m_codeSent->setVisible(pending.has_value());
    if (pending) {
        m_codeSent->setText(HalcyraText::codeSent(pending->email));
        // Read out without the invisible break characters of the shown text.
        m_codeSent->setAccessibleName(tr("Enter the six-digit code sent to %1.").arg(pending->email));
    }

    // The error area is hidden whenever there is no message, and the line is emptied then.
    m_errorSection->setVisible(m_error.has_value());
    m_errorLine->setMessage(m_error.value_or(QString()));
    refreshButtons();
}

void HalcyraSignInMethods::refreshButtons()
{
    // Any '@' enables sending, for example "a@"; the account object judges the address.
    m_send->setEnabled(m_email->text().contains(u'@'));
    // Counted in graphemes, not UTF-16 units, against the code length of the metrics.
    m_verify->setEnabled(Platform::graphemeCount(m_code->text()) >= HalcyraSignInMetrics::codeLength);
}

void HalcyraSignInMethods::setError(std::optional<QString> error)
{
    // Setting or clearing an error re-runs the whole refresh.
    m_error = std::move(error);
    refresh();
}

void HalcyraSignInMethods::setFocusTo(Field field)
{
    (field == Field::email ? m_email : m_code)->setFocus(Qt::OtherFocusReason);
}

void HalcyraSignInMethods::sendCode()
{
    if (!m_email->text().contains(u'@'))
        return;
    setError(std::nullopt);
    // Sending a code never closes the presentation; on success the code field is cleared and
    // focused for the code just sent.
    attempt(false, sendingCode(&m_halcyra, m_email->text()), [](HalcyraSignInMethods& form) {
        form.m_code->clear();
        form.setFocusTo(Field::code);
    });
}

void HalcyraSignInMethods::signInWithCode()
{
    setError(std::nullopt);
    // Signing in may close the presentation once the account is signed in.
    attempt(true, m_halcyra.signInWithCode(m_code->text()));
}

void HalcyraSignInMethods::signInOnTheWeb()
{
    setError(std::nullopt);
    // The form is passed, guarded, as the window the web session shows over.
    attempt(true, webSignIn(&m_halcyra, m_webSession, QPointer<QWidget>(this)));
}

void HalcyraSignInMethods::signInWithPasskey()
{
    setError(std::nullopt);
    attempt(true, m_halcyra.signInWithPasskey());
}

void HalcyraSignInMethods::changeEmail()
{
    // Copied before cancelling, which ends the pending sign-in, so its address can be put back in
    // the field.
    const std::optional<HalcyraKit::HalcyraEmailSignIn> pending = m_halcyra.emailSignIn();
    m_error.reset();
    m_code->clear();
    if (pending)
        m_email->setText(pending->email);
    m_halcyra.cancelEmailSignIn();
    refresh();
    // The address field is visible again after refresh, so it can take focus.
    setFocusTo(Field::email);
}

void HalcyraSignInMethods::attempt(bool finish, QCoro::Task<> body, Then then)
{
    // Not kept: the step runs to its end whatever becomes of the form.
    run(QPointer(this), finish, std::move(body), std::move(then));
}

QCoro::Task<> HalcyraSignInMethods::run(QPointer<HalcyraSignInMethods> form, bool finish, QCoro::Task<> body, Then then)
{
    // Cancellation ends the step silently; account errors give their message and any other
    // standard exception its text.
    std::optional<QString> failure;
    try {
        co_await body;
    } catch (const Platform::CancellationError&) {
        co_return;
    } catch (const HalcyraKit::HalcyraError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The form may have been deleted while the step ran; nothing is touched then.
    if (!form)
        co_return;
    if (failure) {
        form->setError(std::move(failure));
        co_return;
    }
    if (then)
        then(*form);
    // Closes only for a finishing step, once signed in, when the host lets screens close
    // themselves and has a dismiss action.
    if (finish && form->m_halcyra.phase() == Halcyra::Phase::signedIn && HalcyraEnvironment::dismissesWhenDone(form))
        if (const std::optional<HalcyraDismiss> dismiss = HalcyraEnvironment::dismiss(form))
            (*dismiss)();
}

QCoro::Task<> HalcyraSignInMethods::webSignIn(
    HalcyraKit::Halcyra* halcyra, QPointer<HalcyraWebAuthenticationSession> session, QPointer<QWidget> window)
{
    const HalcyraKit::HalcyraWebSignIn request = halcyra->webSignIn(std::nullopt);
    // A session gone by now counts as cancellation, so no error is shown.
    if (!session)
        throw Platform::CancellationError();
    QFuture<QString> waiting = session->authenticate(request.url(), request.callback(), window.data());
    // The redirect comes back as a link the application is asked to open; the intake offers
    // each one to the session before it handles it as a link of its own.
    HalcyraLinkIntake& intake = HalcyraLinkIntake::of(*halcyra);
    // The ticket lets the intake stop offering links to this session once waiting ends.
    const quint64 ticket = intake.awaitWebSignIn(
        [session](const QUrl& link) { return session && session->receive(link.toString(QUrl::FullyEncoded)); });
    QString redirect;
    try {
        redirect = co_await waiting;
    } catch (...) {
        intake.cancelWebSignIn(ticket);
        throw;
    }
    // Withdrawn on success as well, before the redirect is used to sign in.
    intake.cancelWebSignIn(ticket);
    QCoro::Task<> signingIn = halcyra->signInWithCallback(redirect);
    co_await signingIn;
}

} // namespace HalcyraUI
