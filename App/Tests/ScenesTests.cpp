/*
 * Tests the scene manager that opens and tracks the app's windows: library windows, a first-run
 * window, photo windows keyed by project id, and one settings window. The fixture builds the
 * recorded start-up steps, the app and the scenes in that order. It tears them down in reverse
 * after driving the store until idle, so no store work is still running when its owners go. Tests
 * trigger menu actions through the scenes' commands and send activation and key events directly.
 * They flush deferred deletes so that closed windows have left the scene lists before the next
 * check.
 */
#include "CorviaScenes.h"
#include "LibraryWindow.h"
#include "PhotoCommands.h"
#include "PhotoEditorWindow.h"
#include "PhotoLibraryView.h"
#include "PhotoSettingsView.h"
#include "PhotoStore.h"
#include "PhotoWindow.h"
#include "ShellFirstRun.h"
#include "ShellTestSupport.h"
#include "StoreTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A first-run flow that is pending and whose window the test finishes by hand.
class PendingFirstRun final : public ShellFirstRun {
public:
    bool isPending() override { return true; }
    // Hands the new window to launchStart and stores finish, which runs the finished callback
    // before closing the window; the test calls finish to end the flow.
    QWidget* makeWindow(
        QObject*, const std::function<void(QWidget*)>& launchStart, std::function<void()> finished) override
    {
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("halcyra.firstRun"));
        launchStart(window);
        finish = [window, finished] {
            finished();
            window->close();
        };
        return window;
    }
    std::function<void()> finish;
};

class ScenesTest : public ::testing::Test {
protected:
    void start(const std::map<QString, QString>& environment = {})
    {
        recorded = std::make_unique<RecordedStartup>(data.path());
        app = std::make_unique<CorviaApp>(environmentOf(environment), recorded->steps);
        scenes = std::make_unique<CorviaScenes>(*app);
    }

    void TearDown() override
    {
        // A test that never built the app skips the idle wait; the scenes still go before the app
        // they were built on.
        if (app)
            drive(app->store().whenIdle());
        scenes.reset();
        app.reset();
    }

    // Sends the activation event synchronously, so the last active window can be checked without a
    // window manager focusing anything.
    static void activate(QWidget* window)
    {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activation);
    }

    QTemporaryDir data;
    std::unique_ptr<RecordedStartup> recorded;
    std::unique_ptr<CorviaApp> app;
    std::unique_ptr<CorviaScenes> scenes;
};

TEST_F(ScenesTest, TheLibraryWindowOpensAtLaunchAndLoadsTheLibrary)
{
    start();
    scenes->launch();
    ASSERT_EQ(scenes->libraryWindows().size(), 1);
    LibraryWindow* window = scenes->libraryWindows().first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), LibraryWindow::defaultSize);
    EXPECT_NE(CorviaScenes::libraryView(window), nullptr);
    EXPECT_EQ(scenes->firstRunWindow(), nullptr);
    waitUntil([this] { return app->store().isReady(); });

    // The menu commands open another library window, which shares the store, and the settings.
    const QStringList menus { "File", "Edit", "Image", "View", "Help" };
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions())
        titles.append(menu->text().remove('&'));
    EXPECT_EQ(titles, menus);
    scenes->commands()->action("corvia.menu.new-window")->trigger();
    EXPECT_EQ(scenes->libraryWindows().size(), 2);
    EXPECT_TRUE(app->store().isReady());
    scenes->commands()->action("corvia.menu.settings")->trigger();
    // Asking for settings twice gives back the same window.
    EXPECT_EQ(scenes->openSettings(), scenes->openSettings());
    EXPECT_TRUE(scenes->openSettings()->isVisible());
}

TEST_F(ScenesTest, APendingFirstRunShowsAloneAndOpensTheLibraryWhenItEnds)
{
    // The steps are built by hand instead of through start() so makeFirstRun can be replaced
    // before the app exists; the factory keeps a raw pointer to the flow whose ownership it hands
    // over.
    recorded = std::make_unique<RecordedStartup>(data.path());
    PendingFirstRun* firstRun = nullptr;
    recorded->steps.makeFirstRun = [&firstRun](const QProcessEnvironment&) {
        auto made = std::make_unique<PendingFirstRun>();
        firstRun = made.get();
        return made;
    };
    app = std::make_unique<CorviaApp>(QProcessEnvironment(), recorded->steps);
    scenes = std::make_unique<CorviaScenes>(*app);
    scenes->launch();

    ASSERT_NE(scenes->firstRunWindow(), nullptr);
    EXPECT_TRUE(scenes->firstRunWindow()->isVisible());
    EXPECT_TRUE(scenes->libraryWindows().isEmpty());
    // The library loads while the flow shows.
    waitUntil([this] { return app->store().isReady(); });

    firstRun->finish();
    // Deferred deletes are flushed so the closed first-run window is gone from the scenes before
    // the lists are read.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scenes->libraryWindows().size(), 1);
    EXPECT_EQ(scenes->firstRunWindow(), nullptr);
}

TEST_F(ScenesTest, InTestModeTheFixtureBridgeLoadsTheLibraryInstead)
{
    start({ { "TREVIK_UI_TEST_MODE", "1" } });
    scenes->launch();
    QApplication::processEvents();
    // The bridge was started once, and the store is still not ready, so the library was not loaded
    // the usual way.
    EXPECT_EQ(recorded->bridge->starts, 1);
    EXPECT_FALSE(app->store().isReady());
}

TEST_F(ScenesTest, APhotoOpenedTwiceRaisesItsOneWindow)
{
    start();
    const QUuid mug = QUuid::createUuid();
    const QUuid lamp = QUuid::createUuid();
    PhotoWindow* first = scenes->openPhotoWindow(mug);
    // A second open for the same id returns the existing window instead of making one.
    EXPECT_EQ(scenes->openPhotoWindow(mug), first);
    PhotoWindow* other = scenes->openPhotoWindow(lamp);
    EXPECT_NE(other, first);
    EXPECT_EQ(first->objectName(), QStringLiteral("photo"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Photo"));
    EXPECT_EQ(first->size(), QSize(1100, 760));
    EXPECT_EQ(first->minimumSize(), QSize(720, 540));
    ASSERT_NE(first->content(), nullptr);
    EXPECT_EQ(first->content()->projectId(), mug);
    EXPECT_EQ(first->menuBar()->actions().size(), 5);

    // Once closed, the photo gets a new window.
    first->close();
    // Flushing deferred deletes drops the closed window, so the same id then gets a fresh window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PhotoWindow* again = scenes->openPhotoWindow(mug);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->content()->projectId(), mug);

    // A window without a photo stays empty.
    EXPECT_EQ(PhotoWindow(app->store(), QUuid()).content(), nullptr);
}

TEST_F(ScenesTest, ThereIsOneSettingsWindowStartingOnTheRoutesTab)
{
    start({ { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_AX_SCREEN", "settings/halcyra" } });
    PhotoSettingsView* settings = scenes->openSettings();
    // Opening settings again returns the window already open.
    EXPECT_EQ(scenes->openSettings(), settings);
    EXPECT_TRUE(settings->isVisible());
    // Without an account service there is no account tab to start on.
    EXPECT_EQ(settings->selectedTab(), SettingsTab::general);
    EXPECT_EQ(settings->form()->objectName(), QStringLiteral("corvia.settings.window"));
}

TEST_F(ScenesTest, TheSettingsWindowAnswersTheWindowKeysOfTheMenus)
{
    // The settings window has no menu bar of its own, so these keys once did nothing there;
    // quitting closes every window, this one too.
    const struct {
        const char* name;
        QKeyCombination keys;
        bool quits;
    } cases[] = {
        { "Escape", QKeyCombination(Qt::Key_Escape), false },
        { "Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W), false },
        { "Ctrl+Q", QKeyCombination(Qt::ControlModifier, Qt::Key_Q), true },
    };
    // The app is started once; settings is opened again for each key, since the previous key
    // closed it.
    start();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The QPointer turns null once the window is deleted, which is how closing is seen.
        QPointer<PhotoSettingsView> settings = scenes->openSettings();
        QApplication::setActiveWindow(settings);
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        // Spies on the quit action to tell whether Ctrl+Q went through it.
        QSignalSpy quits(scenes->commands()->action(QStringLiteral("corvia.menu.quit")), &QAction::triggered);
        // The keys go to the tab bar inside the settings window, not to the window itself.
        QTest::keyClick(settings->tabs()->tabBar(), test.keys.key(), test.keys.keyboardModifiers());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(settings.isNull());
        EXPECT_EQ(quits.size(), test.quits ? 1 : 0);
        // Deleting a null pointer does nothing, so this only removes a window that a case failed
        // to close, keeping the next round from reusing it.
        delete settings.data();
    }
}

TEST_F(ScenesTest, OpenedFilesGoToTheLibraryWindowActiveLast)
{
    start();
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString photo = data.filePath("Teapot.png");
    ASSERT_TRUE(image.save(photo));

    const QString other = data.filePath("Kettle.png");
    ASSERT_TRUE(image.save(other));

    // At launch the files arrive while the library is still opening, which would refuse them;
    // they wait and are imported one after the other.
    scenes->launch();
    // The store is still busy opening when the files arrive, which is the case that has them wait.
    ASSERT_TRUE(app->store().isBusy());
    scenes->openUrls({ QUrl::fromLocalFile(photo), QUrl::fromLocalFile(other) });
    ASSERT_EQ(scenes->libraryWindows().size(), 1);
    // Also stops on an error, so a failed import ends the wait instead of running into the
    // timeout.
    waitUntil([this] { return app->store().library().projects.size() == 2 || app->store().errorMessage(); });
    ASSERT_FALSE(app->store().errorMessage()) << app->store().errorMessage()->toStdString();
    ASSERT_EQ(app->store().library().projects.size(), 2);
    // Both came in one import, so both are selected, not only the last one.
    drive(app->store().whenIdle());
    QApplication::processEvents();
    const QSet<QUuid> both { app->store().library().projects[0].id, app->store().library().projects[1].id };
    // Both projects came in one import, so the selection holds exactly both ids.
    EXPECT_EQ(CorviaScenes::libraryView(scenes->libraryWindows().first())->window().state().selection, both);

    LibraryWindow* first = scenes->libraryWindows().first();
    LibraryWindow* second = scenes->openLibraryWindow();
    // The newly opened window counts as the last active one until another is activated.
    EXPECT_EQ(scenes->lastActiveLibraryWindow(), second);
    activate(first);
    EXPECT_EQ(scenes->lastActiveLibraryWindow(), first);

    scenes->openUrls({ QUrl::fromLocalFile(photo) });
    waitUntil([this] { return app->store().library().projects.size() == 3; });
    drive(app->store().whenIdle());
    QApplication::processEvents();
    // The test takes the newest project to be the first entry in the list.
    const QUuid added = app->store().library().projects.first().id;
    EXPECT_TRUE(CorviaScenes::libraryView(first)->window().state().selection.contains(added));
    EXPECT_FALSE(CorviaScenes::libraryView(second)->window().state().selection.contains(added));

    // A second start with several files while the library is open selects all of them too.
    scenes->openUrls({ QUrl::fromLocalFile(photo), QUrl::fromLocalFile(other) });
    waitUntil([this] { return app->store().library().projects.size() == 5; });
    drive(app->store().whenIdle());
    QApplication::processEvents();
    // After the second two-file open there are five projects, and the newest two are taken from
    // the front of the list.
    const QSet<QUuid> latest { app->store().library().projects[0].id, app->store().library().projects[1].id };
    EXPECT_EQ(CorviaScenes::libraryView(first)->window().state().selection, latest);

    // A window that closes is no longer a target.
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing the first window leaves the second as the target for opened files.
    EXPECT_EQ(scenes->lastActiveLibraryWindow(), second);
}

} // namespace
