/*
 * Tests the sign-in prompt, the method form and the sign-in view against a fixture account,
 * driving the widgets by object name as a user would. `FormWindow` puts a form in a shown, active
 * window so focus and window-modal panels can be checked. `Browser` records each page the web
 * session asks to open, together with its failure callback, so a test can build the service's
 * redirect or report a browser failure later. Results arrive through the event loop, so the tests
 * poll with `QTest::qWaitFor` up to the hang ceiling and compare only afterwards.
 */
#include "HalcyraFixtureAccount.h"

#include "HalcyraEnvironment.h"
#include "HalcyraLinkIntake.h"
#include "HalcyraSignInMethodsView.h"
#include "HalcyraSignInView.h"
#include "HalcyraWebAuthenticationSession.h"
#include "MethodsFooter.h"
#include "SignInErrorLine.h"
#include "WebSignInWaitingPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace HalcyraUI;
using HalcyraKit::FixtureBackend;
using HalcyraKit::Halcyra;
using HalcyraUITesting::FixtureAccount;
using Layout = HalcyraSignInMethods::Layout;

namespace {

// Finds a descendant by object name. The default type lets button lookups skip the template
// argument. The result is null when no child has that name or the child is not a `T`.
template <typename T = QPushButton> T* child(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Whether `widget` would be seen when `root` is shown: hidden neither itself nor by a parent.
bool shown(const QWidget* root, const char* name)
{
    // A missing widget counts as not shown.
    const QWidget* widget = child<QWidget>(root, name);
    // `isVisibleTo(root)` ignores whether `root` itself is on screen, so this also works on forms
    // that are never shown.
    return widget && widget->isVisibleTo(root);
}

// A window holding one form, shown and active so that focus can be checked.
struct FormWindow {
    // The layout reparents the form into this window, so destroying the window also deletes the
    // form.
    QWidget window;
    // Owned by `window` once added to the layout. A test may delete it early, and after that the
    // pointer dangles.
    HalcyraSignInMethods* form;

    FormWindow(Halcyra& halcyra, Layout layout, HalcyraWebAuthenticationSession* session = nullptr,
        HalcyraSignInPrompt prompt = HalcyraSignInPrompt::account())
        : form(new HalcyraSignInMethods(halcyra, std::move(prompt), layout, nullptr, session))
    {
        // Created with the window as parent, so the column and the form both belong to the window.
        auto* column = new QVBoxLayout(&window);
        column->addWidget(form);
        window.resize(640, 600);
        window.show();
        // Focus only moves inside an active window, so the code-field and e-mail-field focus
        // checks depend on this activation.
        QApplication::setActiveWindow(&window);
        // `EXPECT` rather than `ASSERT`, because a fatal assertion cannot return from a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A message left on a hidden error line reads as no error, so tests compare against an empty
    // string for "no error shown".
    QString error() const { return shown(form, "halcyra.signIn.error") ? form->errorLine()->message() : QString(); }
};

// A browser that opens nothing and remembers each page it was asked to open; the way it reports
// a page it could not open is kept in `failed`.
struct Browser {
    // Kept in step with `failed`: entry i of each belongs to the same open request.
    QList<QUrl> opened;
    // Calling an entry reports that its page could not be opened, which lets a test fail the
    // browser at any later moment.
    QList<std::function<void()>> failed;

    HalcyraWebAuthenticationSession::Opener opener()
    {
        // Captures `this`, so the `Browser` must outlive any session holding this opener. Each
        // test declares the browser before the session for that reason.
        return [this](const QUrl& url, const std::function<void()>& fail) {
            opened.append(url);
            failed.append(fail);
        };
    }

    // The redirect the service sends back to the last page opened; `state` replaces its own.
    QString redirect(std::optional<QString> state = std::nullopt) const
    {
        // Requires at least one opened page: `last()` on an empty list is not allowed.
        const QUrlQuery query(opened.last());
        // Joins the page's `redirect_uri` with a fixed code and a state. Passing a different
        // state, such as the tests' "0000", makes a redirect that matches the callback but carries
        // a state the session did not issue.
        return query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
            + QStringLiteral("?code=web-code&state=")
            + state.value_or(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    }
};

// A service offering Sign in with Apple (in the app and on the web) and e-mail codes or not;
// passkeys are always offered.
FixtureBackend::State offering(bool apple, bool email)
{
    // Fields other than the two flags keep the fixture backend's defaults.
    FixtureBackend::State state;
    state.appleSignIn = apple;
    state.emailCode = email;
    return state;
}

// Both conditions must hold, so a phase reached while an operation still runs is not taken as
// done. The function returns false on timeout, and callers assert on it.
bool waitForPhase(const Halcyra& halcyra, Halcyra::Phase phase)
{
    return QTest::qWaitFor(
        [&] { return halcyra.phase() == phase && !halcyra.isWorking(); }, HalcyraTesting::hangCeilingMilliseconds);
}

} // namespace

TEST(HalcyraSignInPromptTest, LinesAndIdentifiers)
{
    // Each case pairs a prompt with the sentence it shows and that sentence's object name;
    // `nullopt` means none.
    struct Case {
        HalcyraSignInPrompt prompt;
        std::optional<QString> line;
        std::optional<QString> identifier;
    };
    // The account prompt has no line; the first-run and feature prompts each have a line and an
    // identifier. Later tests look that identifier up as an object name.
    const Case cases[] = {
        { HalcyraSignInPrompt::account(), std::nullopt, std::nullopt },
        { HalcyraSignInPrompt::firstRun(), QStringLiteral("One account for AI features in every Vexlo app."),
            QStringLiteral("halcyra.signIn.firstRunPrompt") },
        { HalcyraSignInPrompt::feature(QStringLiteral("Background Studio")),
            QStringLiteral("Sign in to use Background Studio."), QStringLiteral("halcyra.signIn.featurePrompt") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.prompt.line(), c.line);
        EXPECT_EQ(c.prompt.identifier(), c.identifier);
    }
    // Two feature prompts that differ only in their feature name are still unequal.
    EXPECT_NE(HalcyraSignInPrompt::feature(QStringLiteral("A")), HalcyraSignInPrompt::feature(QStringLiteral("B")));
}

// The offered methods decide the buttons, the e-mail section and the sentence under the web
// button, in both layouts.
TEST(HalcyraSignInMethodsTest, MethodsFollowTheService)
{
    const QString oneClick = QStringLiteral("One click when your browser is signed in to Halcyra.");
    const QString closed
        = QStringLiteral("New accounts aren\u2019t open yet. Sign in with a passkey you already have.");
    // `closedIdentifier` says whether the footer carries the closed-accounts object name, and
    // `emailShown` whether the e-mail section is visible.
    struct Case {
        const char* name;
        bool loaded;
        bool apple;
        bool email;
        HalcyraKit::HalcyraDistribution distribution;
        QString footer;
        bool closedIdentifier;
        bool emailShown;
    };
    using D = HalcyraKit::HalcyraDistribution;
    // Before the methods load (`loaded` false), the form shows the e-mail section and the
    // one-click sentence whatever the service offers. Only "passkeys only" switches to the closed
    // sentence and hides e-mail.
    const Case cases[] = {
        { "methods unknown", false, true, true, D::developerID, oneClick, false, true },
        { "methods unknown, app store build", false, true, true, D::appStore, oneClick, false, true },
        { "Apple on the web only", true, true, true, D::developerID, oneClick, false, true },
        { "passkeys only", true, false, false, D::developerID, closed, true, false },
        { "e-mail without Apple", true, false, true, D::developerID, oneClick, false, true },
    };
    for (const Case& c : cases) {
        // A fresh fixture account is made for each layout, so no case sees methods loaded by an
        // earlier run.
        for (const Layout layout : { Layout::form, Layout::page }) {
            SCOPED_TRACE(c.name);
            FixtureAccount account(offering(c.apple, c.email), c.distribution);
            HalcyraSignInMethods form(*account, HalcyraSignInPrompt::account(), layout);
            // The load happens after the form is built, so the form must follow the change rather
            // than read the methods only at construction.
            if (c.loaded)
                account.loadSignInMethods();
            EXPECT_EQ(form.footer()->text(), c.footer);
            EXPECT_EQ(form.footer()->objectName(),
                c.closedIdentifier ? QStringLiteral("halcyra.signIn.newAccountsClosed") : QString());
            EXPECT_TRUE(shown(&form, "halcyra.signIn.web"));
            EXPECT_EQ(child(&form, "halcyra.signIn.web")->text(), QStringLiteral("Continue with halcyra.app\u2026"));
            EXPECT_TRUE(shown(&form, "halcyra.signIn.passkey"));
            EXPECT_EQ(shown(&form, "halcyra.signIn.email"), c.emailShown);
            // The apple button stays hidden in every case, including those where the service
            // offers it.
            EXPECT_FALSE(shown(&form, "halcyra.signIn.apple"));
            EXPECT_FALSE(shown(&form, "halcyra.signIn.error"));
        }
    }
}

TEST(HalcyraSignInMethodsTest, AddressNeedsAnAt)
{
    FixtureAccount account;
    FormWindow window(*account, Layout::form);
    // Any account operation toggles `isWorkingChanged`, so a count of zero proves no send was
    // started.
    QSignalSpy working(account.halcyra.get(), &Halcyra::isWorkingChanged);
    // The send button is enabled only when the address contains "@", even "@" alone. Dots without
    // "@" do not count.
    const std::pair<QString, bool> cases[] = {
        { QString(), false },
        { QStringLiteral("name"), false },
        { QStringLiteral("name@"), true },
        { QStringLiteral("@"), true },
        { QStringLiteral("name.example.com"), false },
    };
    for (const auto& [address, enabled] : cases) {
        window.form->emailField()->setText(address);
        EXPECT_EQ(child(window.form, "halcyra.signIn.sendCode")->isEnabled(), enabled) << address.toStdString();
        // For a disabled address, both Return in the field and a direct `sendCode()` call must be
        // refused, not only the button.
        if (!enabled) {
            // Return in the field and the action itself send nothing.
            QTest::keyClick(window.form->emailField(), Qt::Key_Return);
            window.form->sendCode();
        }
    }
    // Gives any queued send a chance to start before the spy is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(working.count(), 0);
    EXPECT_FALSE(account.halcyra->emailSignIn());
}

// The whole e-mail road: send, type, a wrong code, a different address, and the stage shared
// by every form of the account object.
TEST(HalcyraSignInMethodsTest, EmailCodeStages)
{
    FixtureAccount account;
    FormWindow window(*account, Layout::form);
    HalcyraSignInMethods* form = window.form;
    form->emailField()->setText(QStringLiteral("  Ada@Example.com "));
    QTest::keyClick(form->emailField(), Qt::Key_Return);
    // The code stage appears only after the send completes through the event loop.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(form, "halcyra.signIn.code"); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_FALSE(shown(form, "halcyra.signIn.email"));
    EXPECT_EQ(form->codeField()->text(), QString());
    // Focus moves to the code field once it appears, which needs the active window from
    // `FormWindow`.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->codeField()->hasFocus(); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_TRUE(form->codeSentLabel()->isVisibleTo(form));
    // The accessible name is the plain sentence with the trimmed address.
    EXPECT_EQ(
        form->codeSentLabel()->accessibleName(), QStringLiteral("Enter the six-digit code sent to Ada@Example.com."));

    // A form made later shows the same stage.
    HalcyraSignInMethods other(*account, HalcyraSignInPrompt::account(), Layout::page);
    EXPECT_TRUE(shown(&other, "halcyra.signIn.code"));
    EXPECT_FALSE(shown(&other, "halcyra.signIn.email"));

    QPushButton* verify = child(form, "halcyra.signIn.verify");
    // Verify is enabled from six characters up, counted by grapheme and not by code unit. Letters
    // are accepted, and seven characters still enable it.
    const std::pair<QString, bool> codes[] = {
        { QStringLiteral("12345"), false },
        // Six code units, five characters: the accent combines with the letter before it.
        { QStringLiteral("1234e\u0301"), false },
        { QStringLiteral("123456"), true },
        { QStringLiteral("1234567"), true },
        { QStringLiteral("abcdef"), true },
    };
    for (const auto& [code, enabled] : codes) {
        form->codeField()->setText(code);
        EXPECT_EQ(verify->isEnabled(), enabled) << code.toStdString();
    }

    // A code the fixture rejects. The form keeps the code stage, the account stays loading, and
    // the error line shows and speaks the message.
    form->codeField()->setText(QStringLiteral("000000"));
    verify->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.error().isEmpty(); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_EQ(window.error(), QStringLiteral("That code isn\u2019t right. Check the email and try again."));
    EXPECT_EQ(form->errorLine()->accessibleName(), window.error());
    EXPECT_TRUE(shown(form, "halcyra.signIn.code"));
    EXPECT_EQ(account.halcyra->phase(), Halcyra::Phase::loading);
    // Each form keeps its own error.
    EXPECT_FALSE(shown(&other, "halcyra.signIn.error"));

    // Changing the address clears this form's error, returns every form of the account to the
    // e-mail stage with the trimmed address, and ends the pending e-mail sign-in.
    child(form, "halcyra.signIn.changeEmail")->click();
    EXPECT_FALSE(shown(form, "halcyra.signIn.error"));
    EXPECT_TRUE(shown(form, "halcyra.signIn.email"));
    EXPECT_EQ(form->emailField()->text(), QStringLiteral("Ada@Example.com"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->emailField()->hasFocus(); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_TRUE(shown(&other, "halcyra.signIn.email"));
    EXPECT_FALSE(account.halcyra->emailSignIn());

    // A second send empties the code typed after the first.
    child(form, "halcyra.signIn.sendCode")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown(form, "halcyra.signIn.code"); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_EQ(form->codeField()->text(), QString());
    // The fixture's accepted code completes the sign-in.
    form->codeField()->setText(FixtureBackend::emailSignInCode);
    verify->click();
    ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
    EXPECT_EQ(account.halcyra->account()->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(window.error(), QString());
}

// A finished sign-in closes the presentation only when the host allows it and shows it.
TEST(HalcyraSignInMethodsTest, SignInClosesOnlyAnAllowingPresentation)
{
    // `closed` is how many times the host's dismiss callback should run.
    struct Case {
        const char* name;
        bool dismissesWhenDone;
        bool presented;
        int closed;
    };
    // The presentation closes only when the host both allows dismissal and reports it is
    // presented.
    const Case cases[] = {
        { "sheet", true, true, 1 },
        { "settings pane", false, true, 0 },
        { "not presented", true, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureAccount account;
        QWidget host;
        int closed = 0;
        // The environment values are set on `host`, and the form below is its child.
        HalcyraEnvironment::setDismissesWhenDone(&host, c.dismissesWhenDone);
        HalcyraEnvironment::setDismiss(&host, { [&] { ++closed; }, [&] { return c.presented; } });
        // Owned by `host`, so it goes when `host` leaves scope at the end of the iteration.
        auto* form = new HalcyraSignInMethods(*account, HalcyraSignInPrompt::account(), Layout::form, &host);
        child(form, "halcyra.signIn.passkey")->click();
        ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
        (void)QTest::qWaitFor([&] { return closed >= c.closed; }, HalcyraTesting::hangCeilingMilliseconds);
        QTest::qWait(20);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(account.halcyra->account()->email, FixtureBackend::passkeyAddress);
    }
}

TEST(HalcyraSignInMethodsTest, HeadlineOnlyInTheSettingsPane)
{
    FixtureAccount account;
    for (const bool settingsPane : { false, true }) {
        QWidget host;
        // The form is a child of `host`, where this value is set.
        HalcyraEnvironment::setIsSettingsPane(&host, settingsPane);
        auto* form = new HalcyraSignInMethods(*account, HalcyraSignInPrompt::firstRun(), Layout::form, &host);
        // The headline is found by its text because no object name is checked for it.
        const QList<QLabel*> labels = form->findChildren<QLabel*>();
        const auto headline = std::find_if(labels.begin(), labels.end(),
            [](const QLabel* label) { return label->text() == QStringLiteral("Sign In to Halcyra"); });
        ASSERT_NE(headline, labels.end());
        // The headline is visible only in the settings pane, while the first-run prompt shows in
        // both.
        EXPECT_EQ((*headline)->isVisibleTo(form), settingsPane);
        EXPECT_TRUE(shown(form, "halcyra.signIn.firstRunPrompt"));
    }
}

// The web sign-in goes to the browser and ends with the first link back to its callback, as it
// arrived; anything else leaves it waiting or fails it.
TEST(HalcyraSignInMethodsTest, WebSignInEndsWithTheCallback)
{
    FixtureAccount account;
    Browser browser;
    // The session opens pages through the recording browser, so nothing really launches.
    HalcyraWebAuthenticationSession session(browser.opener());
    FormWindow window(*account, Layout::page, &session);
    child(window.form, "halcyra.signIn.web")->click();
    // Exactly one page is opened, on the authorize path, and the waiting panel is shown
    // window-modal over the form's own window.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].path(), QStringLiteral("/authorize"));
    ASSERT_TRUE(session.isWaiting());
    ASSERT_TRUE(session.panel());
    EXPECT_TRUE(session.panel()->isVisible());
    EXPECT_EQ(session.panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(session.panel()->parentWidget(), &window.window);

    const QString redirect = browser.redirect();
    // Each of these is refused and leaves the session waiting: an unrelated link, the redirect
    // moved to another host, the redirect downgraded from https, and the application's scheme with
    // no callback.
    const QString foreign[] = {
        QStringLiteral("https://halcyra.app/open/dev.trevik.corvia#code=handoff:a@b.c"),
        QString(redirect).replace(QStringLiteral("https://halcyra.app"), QStringLiteral("https://elsewhere.example")),
        QString(redirect).replace(QStringLiteral("https://"), QStringLiteral("http://")),
        QStringLiteral("corvia://open"),
    };
    for (const QString& link : foreign)
        EXPECT_FALSE(session.receive(link)) << link.toStdString();
    EXPECT_TRUE(session.isWaiting());

    // Only the exact redirect ends the wait. A second delivery is refused because nothing is
    // waiting any more.
    EXPECT_TRUE(session.receive(redirect));
    EXPECT_FALSE(session.isWaiting());
    EXPECT_FALSE(session.receive(redirect));
    ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
    EXPECT_EQ(account.halcyra->account()->email, FixtureBackend::webAddress);
    EXPECT_EQ(window.error(), QString());
}

// The redirect reaches the sign-in as a link the application was asked to open, in https or
// in the application's own scheme, which the service's callback page forwards to.
TEST(HalcyraSignInMethodsTest, WebSignInTakesTheRedirectFromTheLinkIntake)
{
    for (const bool privateScheme : { false, true }) {
        SCOPED_TRACE(privateScheme ? "private scheme" : "https");
        FixtureAccount account;
        Browser browser;
        HalcyraWebAuthenticationSession session(browser.opener());
        FormWindow window(*account, Layout::form, &session);
        // One intake exists per account object, so the form and the test reach the same one.
        HalcyraLinkIntake& intake = HalcyraLinkIntake::of(*account);
        child(window.form, "halcyra.signIn.web")->click();
        // Starting a web sign-in makes the intake route callback links to the session.
        ASSERT_TRUE(intake.isWebSignInWaiting());
        QString redirect = browser.redirect();
        // Only the scheme changes, so the rest of the link still matches the callback.
        if (privateScheme)
            redirect.replace(QStringLiteral("https:"), HalcyraLinkIntake::privateScheme + u':');
        // The intake hands the link to the waiting session, which stops waiting at once, and then
        // the intake gives links back to the application.
        intake.intake(redirect);
        EXPECT_FALSE(session.isWaiting());
        ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
        EXPECT_EQ(account.halcyra->account()->email, FixtureBackend::webAddress);
        EXPECT_FALSE(intake.isWebSignInWaiting());
    }
}

TEST(HalcyraSignInMethodsTest, WebSignInFailuresAndCancellations)
{
    const QString didNotFinish = QStringLiteral("The sign-in didn\u2019t finish. Try again.");
    // The ways a wait can end other than a good redirect.
    enum class End { otherState, cancelButton, escape, newerSession, windowHidden };
    struct Case {
        const char* name;
        End end;
        QString error;
    };
    // Only a redirect with the wrong state shows an error. Cancel, Escape, a newer session and a
    // hidden window all end quietly.
    const Case cases[] = {
        { "another state", End::otherState, didNotFinish },
        { "Cancel", End::cancelButton, QString() },
        { "Escape", End::escape, QString() },
        { "a newer session", End::newerSession, QString() },
        { "the window hidden", End::windowHidden, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureAccount account;
        Browser browser;
        HalcyraWebAuthenticationSession session(browser.opener());
        FormWindow window(*account, Layout::form, &session);
        child(window.form, "halcyra.signIn.web")->click();
        switch (c.end) {
        case End::otherState:
            // Accepted because it matches the callback, yet the sign-in fails on the state.
            EXPECT_TRUE(session.receive(browser.redirect(QStringLiteral("0000"))));
            break;
        case End::cancelButton:
            session.panel()->cancelButton()->click();
            break;
        case End::escape:
            QTest::keyClick(session.panel(), Qt::Key_Escape);
            break;
        case End::newerSession:
            // A second `authenticate` replaces the first wait. The session keeps waiting with a
            // panel for the new one, and the form's attempt ends.
            session.authenticate(QUrl(QStringLiteral("https://halcyra.app/authorize")), {}, nullptr);
            break;
        case End::windowHidden:
            // Hiding the window that holds the form ends its wait.
            window.window.hide();
            break;
        }
        // The end of the wait reaches the form and the link intake through the event loop.
        (void)QTest::qWaitFor(
            [&] {
                // Polls for every expected end state together; the separate checks below then
                // report which one was not reached.
                return window.error() == c.error && session.isWaiting() == (c.end == End::newerSession)
                    && (session.panel() != nullptr) == (c.end == End::newerSession)
                    && !HalcyraLinkIntake::of(*account).isWebSignInWaiting();
            },
            HalcyraTesting::hangCeilingMilliseconds);
        EXPECT_EQ(window.error(), c.error);
        EXPECT_EQ(session.isWaiting(), c.end == End::newerSession);
        EXPECT_EQ(session.panel() != nullptr, c.end == End::newerSession);
        // A wait that ended leaves the application's links to the application.
        EXPECT_FALSE(HalcyraLinkIntake::of(*account).isWebSignInWaiting());
        // Nobody got signed in; the account may have finished loading meanwhile.
        EXPECT_NE(account.halcyra->phase(), Halcyra::Phase::signedIn);
        // Ends the wait still open in the newer-session case before the objects are destroyed.
        session.cancel();
    }
}

// No browser opened the page, whether the opener says so at once or later: the panel says so,
// offers the page's link to copy, and waits on; the redirect still signs in. A failure told
// after its session ended changes nothing on screen.
TEST(HalcyraSignInMethodsTest, WebSignInWithoutABrowserOffersTheLink)
{
    for (const bool atOnce : { true, false }) {
        SCOPED_TRACE(atOnce ? "failed at once" : "failed later");
        FixtureAccount account;
        Browser browser;
        // Records through `Browser` so the redirect and the stored callbacks stay available, then
        // fails at once when asked.
        HalcyraWebAuthenticationSession session([&browser, atOnce](const QUrl& url, std::function<void()> failed) {
            browser.opener()(url, failed);
            if (atOnce)
                failed();
        });
        FormWindow window(*account, Layout::form, &session);
        child(window.form, "halcyra.signIn.web")->click();
        ASSERT_TRUE(session.isWaiting());
        WebSignInWaitingPanel* panel = session.panel();
        ASSERT_NE(panel, nullptr);
        // Before a late failure, the panel shows its ordinary wait with no copy button; calling
        // the stored callback then reports the failure.
        if (!atOnce) {
            EXPECT_FALSE(panel->showsBrowserFailed());
            EXPECT_FALSE(panel->copyButton()->isVisibleTo(panel));
            browser.failed.last()();
        }
        EXPECT_TRUE(panel->showsBrowserFailed());
        EXPECT_EQ(panel->headingLabel()->text(), QStringLiteral("Your browser didn\u2019t open"));
        ASSERT_TRUE(panel->copyButton()->isVisibleTo(panel));
        // Emptied first so the check cannot pass on text left from earlier.
        QGuiApplication::clipboard()->clear();
        panel->copyButton()->click();
        // The copied text is the opened page's URL in fully encoded form.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), browser.opened.last().toString(QUrl::FullyEncoded));
        EXPECT_TRUE(session.isWaiting());
        EXPECT_EQ(window.error(), QString());

        EXPECT_TRUE(session.receive(browser.redirect()));
        ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
        EXPECT_EQ(window.error(), QString());
    }

    // Two sessions in turn: the first is cancelled, and its failure callback is called while the
    // second waits.
    FixtureAccount account;
    Browser browser;
    HalcyraWebAuthenticationSession session(browser.opener());
    FormWindow window(*account, Layout::form, &session);
    child(window.form, "halcyra.signIn.web")->click();
    session.cancel();
    child(window.form, "halcyra.signIn.web")->click();
    ASSERT_EQ(browser.failed.size(), 2);
    // Belongs to the cancelled first session, so the current panel must not show a browser
    // failure.
    browser.failed.first()();
    ASSERT_NE(session.panel(), nullptr);
    EXPECT_FALSE(session.panel()->showsBrowserFailed());
    session.cancel();
}

// A form gone before its step ends is left alone: the failure has nowhere to go.
TEST(HalcyraSignInMethodsTest, FormDestroyedBeforeItsAttemptEnds)
{
    FixtureAccount account;
    Browser browser;
    HalcyraWebAuthenticationSession session(browser.opener());
    FormWindow window(*account, Layout::form, &session);
    child(window.form, "halcyra.signIn.web")->click();
    // `runningTasks` counts sign-in attempts still in flight across all forms.
    ASSERT_EQ(HalcyraSignInMethods::runningTasks(), 1);
    // The form goes; its window, over which the browser was opened, stays.
    delete window.form;
    ASSERT_TRUE(session.isWaiting());
    // A mismatched state fails the attempt. With no form left to show it, the attempt just ends,
    // the task count falls to zero, and nobody is signed in.
    EXPECT_TRUE(session.receive(browser.redirect(QStringLiteral("0000"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return HalcyraSignInMethods::runningTasks() == 0; }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_EQ(account.halcyra->phase(), Halcyra::Phase::loading);
}

// A web sign-in whose window goes stops waiting: its panel would wait over nothing, and the
// application's links go back to the application.
TEST(HalcyraSignInMethodsTest, WindowDestroyedWhileTheBrowserIsOpen)
{
    FixtureAccount account;
    Browser browser;
    HalcyraWebAuthenticationSession session(browser.opener());
    // Held in a `unique_ptr` so the window can be destroyed in the middle of the test.
    auto window = std::make_unique<FormWindow>(*account, Layout::form, &session);
    child(window->form, "halcyra.signIn.web")->click();
    ASSERT_TRUE(session.isWaiting());
    // Destroying the window ends the wait and removes the panel at once. The intake's flag clears
    // later, through the event loop.
    window.reset();
    EXPECT_FALSE(session.isWaiting());
    EXPECT_FALSE(session.panel());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !HalcyraLinkIntake::of(*account).isWebSignInWaiting(); },
        HalcyraTesting::hangCeilingMilliseconds));
    // Once the wait is gone, the redirect is refused and the account stays loading.
    EXPECT_FALSE(session.receive(browser.redirect()));
    EXPECT_EQ(account.halcyra->phase(), Halcyra::Phase::loading);
}

TEST(HalcyraSignInMethodsTest, PageColumnIsAtMost320Wide)
{
    FixtureAccount account;
    FormWindow window(*account, Layout::page);
    window.window.resize(900, 700);
    // Lets the layout apply the resize before sizes are read.
    QTest::qWait(20);
    // The web button's parent is the page's column.
    const QWidget* column = child(window.form, "halcyra.signIn.web")->parentWidget();
    EXPECT_LE(column->width(), HalcyraSignInMetrics::pageColumnMaxWidth);
    // The column stays within its maximum width and above 200 pixels, and its centre lies within
    // 12 pixels of the window's middle.
    EXPECT_GT(column->width(), 200);
    const int centre = column->mapTo(&window.window, column->rect().center()).x();
    EXPECT_NEAR(centre, window.window.width() / 2, 12);
}

// The sign-in screen: titled, asking the service for its methods when shown, disabled while an
// account operation runs.
TEST(HalcyraSignInViewTest, LoadsMethodsAndFollowsWork)
{
    // A service offering neither flag leaves passkeys only, so the closed sentence shows and the
    // e-mail section is hidden.
    FixtureAccount account(offering(false, false));
    HalcyraSignInView view(*account, HalcyraSignInPrompt::account());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Sign In to Halcyra"));
    // No methods are known until the view is shown.
    EXPECT_FALSE(account.halcyra->signInMethods());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return account.halcyra->signInMethods().has_value(); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_TRUE(shown(&view, "halcyra.signIn.newAccountsClosed"));
    EXPECT_FALSE(shown(&view, "halcyra.signIn.email"));

    EXPECT_TRUE(view.methods()->isEnabled());
    bool disabledWhileWorking = false;
    // Records whether, at any change while an operation runs, the methods widget is disabled. `|=`
    // keeps a true result once seen. `&view` as context drops the connection with the view.
    QObject::connect(account.halcyra.get(), &Halcyra::isWorkingChanged, &view,
        [&] { disabledWhileWorking |= account.halcyra->isWorking() && !view.methods()->isEnabled(); });
    child(&view, "halcyra.signIn.passkey")->click();
    ASSERT_TRUE(waitForPhase(*account, Halcyra::Phase::signedIn));
    EXPECT_TRUE(disabledWhileWorking);
    // The methods widget is enabled again once the sign-in finishes.
    EXPECT_TRUE(view.methods()->isEnabled());
}
