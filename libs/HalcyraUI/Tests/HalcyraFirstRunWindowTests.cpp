/*
 * Drives the first-run window widgets: the intro page's content, the fixed scene window, every way
 * of finishing, the sign-up page while an operation runs, accessibility of Tab stops, starting
 * over, skipping a finished run, the window controller, and wrapped-label heights. Launch wires a
 * fixture account, a temporary flag file, a record, a presentation and a scene together. The
 * scene's finish callback appends the identifier it is given to opened, so tests can count how
 * often the finish fired. Tests click named buttons, send keys and read the model's page through
 * the scene.
 */
#include "HalcyraFixtureAccount.h"

#include "HalcyraFirstRunPresentation.h"
#include "HalcyraFirstRunScene.h"
#include "HalcyraFirstRunWindowController.h"
#include "HalcyraPageLayout.h"
#include "HalcyraSignInMethodsView.h"
#include "IntroPage.h"
#include "PageHeading.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace HalcyraUI;
using HalcyraKit::Halcyra;
using HalcyraUITesting::FixtureAccount;
using Page = HalcyraFirstRunModel::Page;

namespace {

// Always three features, so the page tests expect rows 0 to 2 and no row 3. The tagline parameter
// lets a test pass an empty one.
HalcyraFirstRunIntro corviaIntro(QString tagline = QStringLiteral("Listing photos in minutes."))
{
    return { QStringLiteral("Corvia"), std::move(tagline), QIcon(),
        {
            { QStringLiteral("photo"), QStringLiteral("Clean backgrounds"), QStringLiteral("Cut out the product.") },
            { QStringLiteral("sparkles"), QStringLiteral("Scenes"), QStringLiteral("Place it on a tabletop.") },
            { QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), QStringLiteral("Sized per shop.") },
        } };
}

// False both when no child has the name and when it exists but is hidden.
bool shown(const QWidget* root, const QString& name)
{
    const QWidget* widget = root->findChild<QWidget*>(name);
    return widget && widget->isVisible();
}

// Returns null when no push button has that object name.
QPushButton* button(const QWidget* root, const char* name)
{
    return root->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The first-run window of one launch with a flag file of its own, recording each window the
// finish opens.
struct Launch {
    // Member order sets the build order. folder comes before record, record before presentation,
    // presentation before scene, and opened before the scene's callback can append to it.
    // Destruction runs in reverse, so the scene goes before the account, whose destructor waits
    // for running tasks.
    FixtureAccount account;
    QTemporaryDir folder;
    HalcyraFirstRunRecord record { QStringLiteral("corvia"),
        Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))) };
    // An empty environment, so only the flag file decides whether the flow shows.
    HalcyraFirstRunPresentation presentation { record, QProcessEnvironment() };
    QStringList opened;
    // "library" is the identifier the scene hands to the callback when the flow finishes.
    HalcyraFirstRunScene scene { *account, corviaIntro(), presentation, QStringLiteral("library"),
        [this](const QString& identifier) { opened.append(identifier); } };

    void present()
    {
        // An ASSERT inside this helper returns only from present, not from the calling test.
        ASSERT_TRUE(scene.presentAtLaunch());
        QApplication::setActiveWindow(&scene);
        // Waits for activation so that key clicks such as Escape reach the window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scene));
    }

    // The scene drops its model once finished, which maps to nullopt here, the same as a finished
    // page.
    std::optional<Page> page() const { return scene.model() ? scene.model()->page() : std::nullopt; }
    bool flag() const
    {
        return Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))).boolValue(record.key());
    }
};

} // namespace

// Runs once with a tagline and once with an empty one. An empty tagline must produce no subtitle
// label, which leaves one label in the heading instead of two.
TEST(HalcyraFirstRunPagesTest, IntroShowsTheAppAndItsFeatures)
{
    FixtureAccount account;
    for (const QString& tagline : { QStringLiteral("Listing photos in minutes."), QString() }) {
        IntroPage page(corviaIntro(tagline), [] {});
        EXPECT_EQ(page.pageLayout()->objectName(), QStringLiteral("halcyra.firstRun.intro"));
        const QLabel* title = page.findChild<QLabel*>(QStringLiteral("halcyra.firstRun.title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Welcome to Corvia"));
        // An empty tagline leaves no empty line behind.
        const QLabel* subtitle = page.pageLayout()->heading()->subtitleLabel();
        EXPECT_EQ(subtitle != nullptr, !tagline.isEmpty());
        if (subtitle) {
            EXPECT_EQ(subtitle->text(), tagline);
        }
        EXPECT_EQ(page.pageLayout()->heading()->findChildren<QLabel*>().size(), tagline.isEmpty() ? 1 : 2);
        const QStringList titles
            = { QStringLiteral("Clean backgrounds"), QStringLiteral("Scenes"), QStringLiteral("Export") };
        for (int index = 0; index < titles.size(); ++index) {
            const QWidget* row = page.findChild<QWidget*>(QStringLiteral("halcyra.firstRun.feature.%1").arg(index));
            ASSERT_TRUE(row) << index;
            // The first label in each feature row must carry that feature's title, in the order
            // given.
            EXPECT_TRUE(row->findChild<QLabel*>() && row->findChildren<QLabel*>().first()->text() == titles[index]);
        }
        EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("halcyra.firstRun.feature.3")));
        // The intro is the first page, so it offers no way back.
        EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("halcyra.firstRun.back")));
        EXPECT_TRUE(button(&page, "halcyra.firstRun.next"));
    }
}

// Equal minimum and maximum sizes pin the window at 560 by 680. Of the title-bar buttons, only
// close is allowed.
TEST(HalcyraFirstRunSceneTest, WindowIsFixedAndClosableOnly)
{
    Launch launch;
    launch.present();
    const HalcyraFirstRunScene& scene = launch.scene;
    EXPECT_EQ(scene.objectName(), QStringLiteral("halcyra.firstRun"));
    EXPECT_EQ(scene.windowTitle(), QStringLiteral("Corvia"));
    EXPECT_EQ(scene.size(), QSize(560, 680));
    EXPECT_EQ(scene.minimumSize(), QSize(560, 680));
    EXPECT_EQ(scene.maximumSize(), QSize(560, 680));
    const Qt::WindowFlags flags = scene.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
    EXPECT_EQ(launch.page(), Page::intro);
}

// Every way out: the finish opens the library once, closes the window, ends the first run for
// good and tells the presentation.
TEST(HalcyraFirstRunSceneTest, WaysToFinish)
{
    enum class Step { next, escape, notNow, close, back, signIn };
    struct Case {
        const char* name;
        bool signedIn;
        std::vector<Step> steps;
        // The page after each step but the last, which finishes.
        std::vector<std::optional<Page>> pages;
    };
    using enum Step;
    // pages holds the page after every step but the last. For example, "back, Continue, Not Now"
    // has four steps and three pages: signUp, intro, signUp. The fourth step finishes the flow.
    const Case cases[] = {
        { "Continue while signed in", true, { next }, {} },
        { "Continue while loading, then a sign-in", false, { next, signIn }, { Page::signUp } },
        { "Escape on the intro", false, { escape }, {} },
        { "Not Now", false, { next, notNow }, { Page::signUp } },
        { "Escape on the sign-in offer", false, { next, escape }, { Page::signUp } },
        { "the close button", false, { next, close }, { Page::signUp } },
        { "back, Continue, Not Now", false, { next, back, next, notNow }, { Page::signUp, Page::intro, Page::signUp } },
        { "the close button on the intro", false, { close }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        // Signing in before presenting means Continue finishes directly instead of showing the
        // sign-up page.
        if (c.signedIn)
            launch.account.signIn(QStringLiteral("ada@example.com"));
        launch.present();
        HalcyraFirstRunScene& scene = launch.scene;
        for (size_t index = 0; index < c.steps.size(); ++index) {
            EXPECT_TRUE(scene.isVisible());
            // Nothing may open before the final step: each earlier step must leave the window up.
            EXPECT_TRUE(launch.opened.isEmpty());
            switch (c.steps[index]) {
            case next:
                button(&scene, "halcyra.firstRun.next")->click();
                break;
            case escape:
                // Escape goes to the focused widget when there is one, otherwise to the scene.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &scene, Qt::Key_Escape);
                break;
            case notNow:
                button(&scene, "halcyra.firstRun.notNow")->click();
                break;
            case close:
                scene.close();
                break;
            case back:
                button(&scene, "halcyra.firstRun.back")->click();
                break;
            case signIn:
                launch.account.signIn(QStringLiteral("ada@example.com"));
                break;
            }
            if (index < c.pages.size()) {
                EXPECT_EQ(launch.page(), c.pages[index]) << index;
            }
        }
        // Waits until the window is hidden and something was opened. The short wait afterwards
        // gives a duplicate finish time to show up before the count is checked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !scene.isVisible() && !launch.opened.isEmpty(); }, HalcyraTesting::hangCeilingMilliseconds));
        QTest::qWait(20);
        EXPECT_EQ(launch.opened, QStringList { QStringLiteral("library") });
        EXPECT_TRUE(launch.flag());
        EXPECT_FALSE(launch.presentation.showsFirstRun());
        // The model is released on finishing, which is also why page() reads nullopt afterwards.
        EXPECT_FALSE(scene.model());
        // Closing the finished window again does nothing more.
        scene.close();
        QTest::qWait(10);
        EXPECT_EQ(launch.opened.size(), 1);
    }
}

// Walks to the sign-up page and checks its subtitle, the page layout of the sign-in form, and its
// width limit of 320.
TEST(HalcyraFirstRunSceneTest, SignUpPageShowsTheFormAndItsWayBack)
{
    Launch launch;
    launch.present();
    HalcyraFirstRunScene& scene = launch.scene;
    button(&scene, "halcyra.firstRun.next")->click();
    ASSERT_EQ(launch.page(), Page::signUp);
    EXPECT_TRUE(shown(&scene, QStringLiteral("halcyra.firstRun.signUp")));
    EXPECT_FALSE(shown(&scene, QStringLiteral("halcyra.firstRun.intro")));
    const QLabel* subtitle = scene.findChild<QLabel*>(QStringLiteral("halcyra.signIn.firstRunPrompt"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text(), QStringLiteral("One account for AI features in every Vexlo app."));
    auto* form = scene.findChild<HalcyraUI::HalcyraSignInMethods*>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->layout(), HalcyraUI::HalcyraSignInMethods::Layout::page);
    EXPECT_LE(button(form, "halcyra.signIn.web")->parentWidget()->width(), 320);

    // While an operation runs the form waits; the way back and past stays open.
    bool checked = false;
    // The scene is the connection's context, so the lambda stops being called once the scene is
    // gone. The checked flag limits the checks to the first moment the account starts working.
    QObject::connect(launch.account.halcyra.get(), &Halcyra::isWorkingChanged, &scene, [&] {
        if (!launch.account.halcyra->isWorking() || checked)
            return;
        checked = true;
        EXPECT_FALSE(form->isEnabled());
        EXPECT_TRUE(button(&scene, "halcyra.firstRun.notNow")->isEnabled());
        EXPECT_TRUE(button(&scene, "halcyra.firstRun.back")->isEnabled());
    });
    form->emailField()->setText(QStringLiteral("ada@example.com"));
    form->sendCode();
    // Waits until the e-mail sign-in state has a value. By then the form must be enabled again and
    // the page must still be sign-up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return launch.account.halcyra->emailSignIn().has_value(); }, HalcyraTesting::hangCeilingMilliseconds));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(launch.page(), Page::signUp);
}

// Every control Tab stops at is one a screen reader finds in the window's accessibility tree, on
// the page with the way back, whose button once lay over the scroll area where none saw it.
TEST(HalcyraFirstRunSceneTest, EveryTabStopIsInTheAccessibilityTree)
{
    Launch launch;
    launch.present();
    HalcyraFirstRunScene& scene = launch.scene;
    button(&scene, "halcyra.firstRun.next")->click();
    ASSERT_EQ(launch.page(), Page::signUp);

    QSet<QObject*> heard;
    // std::function lets the lambda call itself. It collects every object reachable from the
    // scene's accessibility interface.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        heard.insert(node->object());
        for (int index = 0; index < node->childCount(); ++index)
            walk(node->child(index));
    };
    walk(QAccessible::queryAccessibleInterface(&scene));

    QStringList stops;
    // The focus chain is circular, so the walk starts after the scene and stops when it comes back
    // to it.
    for (QWidget* widget = scene.nextInFocusChain(); widget != &scene; widget = widget->nextInFocusChain()) {
        // Only widgets that are visible in the scene, enabled and reachable by Tab count as stops.
        if (!widget->isVisibleTo(&scene) || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // Unnamed widgets are reported by class name so a failure still identifies them.
        const QString name = widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
        stops << name;
        EXPECT_TRUE(heard.contains(widget)) << name.toStdString() << " is a Tab stop no screen reader finds";
    }
    EXPECT_TRUE(stops.contains(QStringLiteral("halcyra.firstRun.back")));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button(&scene, "halcyra.firstRun.back"))->text(QAccessible::Name),
        QStringLiteral("Back"));
}

// Showing the window again after a finish starts over on the intro.
TEST(HalcyraFirstRunSceneTest, ShownAgainStartsOver)
{
    // Next, then close. Flushing DeferredDelete destroys the old pages, and showing again must
    // rebuild from the intro.
    Launch launch;
    launch.present();
    button(&launch.scene, "halcyra.firstRun.next")->click();
    launch.scene.close();
    ASSERT_FALSE(launch.scene.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(launch.scene.findChild<IntroPage*>());
    launch.scene.show();
    EXPECT_EQ(launch.page(), Page::intro);
    EXPECT_TRUE(shown(&launch.scene, QStringLiteral("halcyra.firstRun.intro")));
}

// The flag is set before the presentation is built, and the presentation reads the record then.
// presentAtLaunch therefore returns false and leaves the window hidden.
TEST(HalcyraFirstRunSceneTest, NotPresentedWhenTheFirstRunIsOver)
{
    Launch launch;
    launch.record.markFinished();
    HalcyraFirstRunPresentation later(launch.record, QProcessEnvironment());
    HalcyraFirstRunScene scene(*launch.account, corviaIntro(), later, QStringLiteral("library"), {});
    EXPECT_FALSE(scene.presentAtLaunch());
    EXPECT_FALSE(scene.isVisible());
}

// The controller runs the same flow without a presentation. Both Escape and close on the sign-up
// page must finish exactly once, write the flag, and ignore a later close.
TEST(HalcyraFirstRunWindowControllerTest, EscapeAndCloseFinishOnce)
{
    for (const bool escape : { true, false }) {
        SCOPED_TRACE(escape ? "Escape" : "close");
        FixtureAccount account;
        QTemporaryDir folder;
        HalcyraFirstRunRecord record { QStringLiteral("corvia"),
            Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))) };
        int finished = 0;
        // The controller's finish action only counts calls, so the count shows how often it fired.
        HalcyraFirstRunWindowController controller(*account, corviaIntro(), record, [&] { ++finished; });
        QWidget* window = controller.window();
        EXPECT_EQ(window->objectName(), QStringLiteral("halcyra.firstRun"));
        EXPECT_EQ(window->size(), QSize(560, 680));
        controller.showWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        button(window, "halcyra.firstRun.next")->click();
        ASSERT_EQ(controller.model()->page(), Page::signUp);
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return finished > 0 && !window->isVisible(); }, HalcyraTesting::hangCeilingMilliseconds));
        QTest::qWait(20);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(record.shouldShow({}));
        window->close();
        EXPECT_EQ(finished, 1);
    }
}

// Every wrapped line of both pages is shown whole at the window's fixed width: a label given
// fewer lines' height than its text needs at its width would cut the rest off.
TEST(HalcyraFirstRunSceneTest, WrappedTextIsNeverCut)
{
    Launch launch;
    launch.present();
    for (const bool signUp : { false, true }) {
        SCOPED_TRACE(signUp ? "sign-up page" : "intro page");
        // The loop handles the intro first, so one Next click reaches the sign-up page.
        if (signUp)
            button(&launch.scene, "halcyra.firstRun.next")->click();
        // Lets the new page lay out before sizes are read.
        QTest::qWait(20);
        int wrapped = 0;
        for (const QLabel* label : launch.scene.findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
                continue;
            ++wrapped;
            // What the parents leave of the label is what is seen of it.
            const int seen = label->visibleRegion().boundingRect().height();
            // The label's full text height at its current width is the least height that shows
            // every line.
            EXPECT_GE(seen, label->heightForWidth(label->width())) << label->text().toStdString();
        }
        EXPECT_GE(wrapped, 3);
    }
}
