// The library window's root and layout over a real store: the alerts shared with photo windows,
// the sheets and the delete confirmation, the files the application is asked to open, the
// upkeep of the window state, the launch route, activations, the session cache, the pages
// of the detail column and the ways back from the editor to them.

#include "AISceneView.h"
#include "BackgroundInspector.h"
#include "BrandInspector.h"
#include "EditorCanvas.h"
#include "EditorInspector.h"
#include "EditorSession.h"
#include "EditorStage.h"
#include "EmptyStatePlaceholder.h"
#include "GridKeyboard.h"
#include "LibraryAlerts.h"
#include "LibraryGridPage.h"
#include "LibraryInspector.h"
#include "LibrarySidebar.h"
#include "NameSheet.h"
#include "PhotoEditorView.h"
#include "PhotoEditorWindow.h"
#include "PhotoLibraryView.h"
#include "PhotoStore.h"
#include "RegularEditorToolbar.h"
#include "RegularLibraryView.h"
#include "SettlingInspector.h"
#include "StoreTestSupport.h"
#include "SwatchLabel.h"
#include "TemplatePage.h"
#include "ToolInspector.h"
#include "WindowInspector.h"
#include "WindowPresentations.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace corvia;
using namespace corvia::testing;

namespace {

// A 32 by 24 PNG encoded in memory. Its content does not matter; it only has to be an image the
// store can import.
QByteArray pngBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates any missing parent folders first. A failed open ends only this helper, not the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Ids in library order, used to compare the library before and after an import.
QList<QUuid> photoIdsOf(const PhotoLibrary& library)
{
    QList<QUuid> ids;
    for (const PhotoProject& project : library.projects)
        ids << project.id;
    return ids;
}

// Presses the button of a message box with this identifier.
void press(QMessageBox* box, const QString& identifier)
{
    // Finds the message box's button by object name and clicks it, which makes the box act as if
    // the user pressed it.
    ASSERT_NE(box, nullptr);
    auto* button = box->findChild<QPushButton*>(identifier);
    ASSERT_NE(button, nullptr) << identifier.toStdString();
    button->click();
}

// Only a hung display takes this long to activate a window.
constexpr int activationCeiling = 60'000;

} // namespace

class LibraryWindowTest : public StoreTest {
protected:
    // The services record settings requests and revealed paths in the fixture, so tests can count
    // them. filePresenter is read when the window is built, so a test that needs one sets it
    // before this call.
    void showWindow(std::optional<PhotoLaunchScreen> route = std::nullopt)
    {
        LibraryWindowServices services;
        services.openSettings = [this] { ++settingsOpened; };
        services.reveal = [this](const QString& path) { revealed << path; };
        services.filePresenter = filePresenter;
        view = std::make_unique<PhotoLibraryView>(*store, SamplePhotoLoader(), route, services);
        view->resize(1100, 700);
        view->show();
    }
    // Shows the window as the key window, the library open, with photo 0 open in its editor.
    void showEditor()
    {
        openStore();
        showWindow();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), activationCeiling));
        window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
        ASSERT_TRUE(view->layoutView()->showsEditor());
    }
    // The editor toolbar's way back, while the editor shows.
    QToolButton* backButton() const { return view->findChild<QToolButton*>(QStringLiteral("corvia.editor.back")); }
    // Checks that the library page shows again, with the photo that was open still selected.
    void expectLibraryPage()
    {
        EXPECT_TRUE(state().path.isEmpty());
        EXPECT_FALSE(view->layoutView()->showsEditor());
        EXPECT_EQ(view->layoutView()->editor(), nullptr);
        EXPECT_NE(view->layoutView()->inspector()->libraryInspector(), nullptr);
        EXPECT_EQ(state().selection, QSet<QUuid> { photo(0) });
    }
    PhotoWindowBinding& window() { return view->window(); }
    const PhotoWindowState& state() { return view->window().state(); }
    // The windows go before the store they show.
    void TearDown() override
    {
        photoWindow.reset();
        view.reset();
        StoreTest::TearDown();
    }
    // Read from the store's current library, so an index points at a different photo after a
    // deletion.
    QUuid photo(int index) const { return store->library().projects[index].id; }

    int settingsOpened = 0;
    QStringList revealed;
    FileImportPresenter filePresenter;
    std::unique_ptr<PhotoLibraryView> view;
    std::unique_ptr<PhotoEditorWindow> photoWindow;
};

// The error and notice messages live in the store, and every window shows them. Dismissing either
// window's alert clears the store's message, which removes the alert from both windows.
TEST_F(LibraryWindowTest, AFailureShowsInEveryWindowAndDismissingItAnywhereClearsIt)
{
    // Each pass builds its own store and windows and destroys them at the end, windows before the
    // store.
    for (const bool dismissInPhotoWindow : { false, true }) {
        SCOPED_TRACE(dismissInPhotoWindow ? "dismissed in the photo window" : "dismissed in the library window");
        openStore();
        showWindow();
        photoWindow = std::make_unique<PhotoEditorWindow>(*store, photo(0));
        photoWindow->show();

        store->setErrorMessage(QStringLiteral("The disk is full."));
        QMessageBox* inLibrary = view->alerts()->errorAlert();
        QMessageBox* inPhoto = photoWindow->alerts()->errorAlert();
        ASSERT_NE(inLibrary, nullptr);
        ASSERT_NE(inPhoto, nullptr);
        for (QMessageBox* box : { inLibrary, inPhoto }) {
            EXPECT_EQ(box->text(), "Couldn\u2019t finish");
            EXPECT_EQ(box->informativeText(), "The disk is full.");
            EXPECT_TRUE(box->isVisible());
            // Window-modal: each alert is attached to its own window rather than blocking the
            // whole application.
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        }

        press(dismissInPhotoWindow ? inPhoto : inLibrary, "corvia.error.dismiss");
        EXPECT_EQ(store->errorMessage(), std::nullopt);
        EXPECT_EQ(view->alerts()->errorAlert(), nullptr);
        EXPECT_EQ(photoWindow->alerts()->errorAlert(), nullptr);

        // The next failure raises the alert again.
        store->setNotice(QStringLiteral("3 photos exported."));
        ASSERT_NE(view->alerts()->noticeAlert(), nullptr);
        EXPECT_EQ(view->alerts()->noticeAlert()->text(), "Corvia");
        // The notice is dismissed in the photo window, and the library window's alert goes too.
        press(photoWindow->alerts()->noticeAlert(), "corvia.notice.dismiss");
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_EQ(view->alerts()->noticeAlert(), nullptr);

        photoWindow.reset();
        view.reset();
        store.reset();
    }
}

// The title counts the photos, using the singular form for one. Cancel keeps the photos, Confirm
// deletes them, and either answer clears the window's deleting state.
TEST_F(LibraryWindowTest, TheDeleteConfirmationNamesTheCountAndDeletesOnlyWhenConfirmed)
{
    // Vase and Stool are added as photos 3 and 4. The first two cases cancel, so indexes 3 and 4
    // still point at them in the last case.
    stored.projects << samplePhoto("Vase") << samplePhoto("Stool");
    openStore();
    showWindow();
    const struct {
        QList<int> photos;
        QString title;
        bool confirm;
    } cases[] = {
        { { 0 }, "Delete this photo and its edits?", false },
        { { 0, 1, 2 }, "Delete 3 photos and their edits?", false },
        { { 3, 4 }, "Delete 2 photos and their edits?", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title.toStdString());
        QSet<QUuid> ids;
        for (int index : test.photos)
            ids << photo(index);
        const qsizetype before = store->library().projects.size();
        window().update([&](PhotoWindowState& s) { s.deleting = ids; });
        QMessageBox* box = view->presentations()->deleteConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), test.title);
        EXPECT_EQ(box->informativeText(), "Your original photos in the Pictures folder or Files are not affected.");
        press(box, test.confirm ? "corvia.delete.confirm" : "corvia.delete.cancel");
        EXPECT_EQ(state().deleting, std::nullopt);
        settle();
        // With confirmation the count drops by the number of ids; otherwise it is unchanged.
        EXPECT_EQ(store->library().projects.size(), test.confirm ? before - ids.size() : before);
        for (const QUuid& id : ids)
            EXPECT_EQ(store->project(id).has_value(), !test.confirm);
    }
    // Zero gets the singular wording, as one photo does.
    EXPECT_EQ(WindowPresentations::deleteTitle(0), "Delete this photo and its edits?");
}

// The shown sheet is rebuilt only when the window's sheet value changes, and closing it resets
// that value.
TEST_F(LibraryWindowTest, SheetsFollowTheirIdAndClosingOneClearsTheWindowsSheet)
{
    openStore();
    showWindow();
    const QUuid templateId = store->library().templates[0].id;
    window().update([&](PhotoWindowState& s) { s.sheet = WindowSheet { WindowSheet::RenameTemplate { templateId } }; });
    auto* rename = qobject_cast<NameSheet*>(view->presentations()->sheet());
    ASSERT_NE(rename, nullptr);
    // A rename sheet starts filled with the template's current name, here "White".
    EXPECT_EQ(rename->field()->text(), "White");
    EXPECT_EQ(rename->windowTitle().isEmpty() && rename->objectName().isEmpty(), false);

    // An equal sheet keeps the one shown; another id replaces it.
    window().update([&](PhotoWindowState& s) { s.sheet = WindowSheet { WindowSheet::RenameTemplate { templateId } }; });
    // An equal value keeps the same dialog object instead of building a new one.
    EXPECT_EQ(view->presentations()->sheet(), rename);
    window().update([&](PhotoWindowState& s) { s.sheet = WindowSheet { WindowSheet::SaveTemplate { photo(0) } }; });
    QDialog* save = view->presentations()->sheet();
    ASSERT_NE(save, nullptr);
    EXPECT_NE(save, rename);
    EXPECT_EQ(state().sheet, (WindowSheet { WindowSheet::SaveTemplate { photo(0) } }));

    // Rejecting the dialog clears both the window's sheet state and the shown dialog.
    save->reject();
    EXPECT_EQ(state().sheet, std::nullopt);
    EXPECT_EQ(view->presentations()->sheet(), nullptr);

    // A rename of a template deleted meanwhile shows an empty sheet.
    window().update(
        [&](PhotoWindowState& s) { s.sheet = WindowSheet { WindowSheet::RenameTemplate { QUuid::createUuid() } }; });
    ASSERT_NE(view->presentations()->sheet(), nullptr);
    EXPECT_EQ(qobject_cast<NameSheet*>(view->presentations()->sheet()), nullptr);
}

// A template section falls back to All only when that template is deleted, and the attention
// section only when its set becomes empty.
TEST_F(LibraryWindowTest, TheSectionReturnsToAllWhenItsTemplateOrItsLastFlaggedPhotoGoes)
{
    openStore();
    showWindow();
    const QUuid templateId = store->library().templates[0].id;

    // Another template going away leaves the section alone; the shown one's deletion does not.
    finish(store->saveTemplate(QStringLiteral("Spare"), EditRecipe()));
    settle();
    window().update([&](PhotoWindowState& s) { s.section = LibrarySection::templatePage(templateId); });
    ASSERT_NE(view->layoutView()->templatePage(), nullptr);
    // Picks whichever template is not the shown one, whether the spare ended up first or last.
    finish(store->deleteTemplate(store->library().templates.last().id == templateId
            ? store->library().templates.first().id
            : store->library().templates.last().id));
    settle();
    EXPECT_EQ(state().section, LibrarySection::templatePage(templateId));
    finish(store->deleteTemplate(templateId));
    settle();
    EXPECT_EQ(state().section, LibrarySection::all());
    EXPECT_NE(view->layoutView()->gridPage(), nullptr);

    // Flagging a photo while the section shows changes nothing; emptying the set returns to all.
    PhotoStoreTestAccess::markNeedsAttention(*store, { photo(0) });
    window().update([](PhotoWindowState& s) { s.section = LibrarySection::attention(); });
    PhotoStoreTestAccess::markNeedsAttention(*store, { photo(1) });
    EXPECT_EQ(state().section, LibrarySection::attention());
    // Deleting both flagged photos empties the set, and the section returns to All.
    finish(store->deletePhotos({ photo(0), photo(1) }));
    settle();
    EXPECT_TRUE(store->needsAttention().isEmpty());
    EXPECT_EQ(state().section, LibrarySection::all());
}

// Each kind of opened URL is imported, ignored or answered with the other-library alert. Only
// files the store can read as images are added, and the new photos become the selection.
TEST_F(LibraryWindowTest, OpenedFilesAndPackagesAreImportedIgnoredOrAlertedAbout)
{
    QTemporaryDir files;
    const QString folder = files.filePath("Shoot");
    writeFile(folder + "/a.png", pngBytes());
    writeFile(folder + "/b.png", pngBytes());
    writeFile(files.filePath("single.png"), pngBytes());
    writeFile(files.filePath("notes.txt"), "not a photo");
    // The store's status names this folder as its own library, so opening it is recognised and
    // ignored.
    const QString ownLibrary = files.filePath("Corvia.corvialibrary");
    QDir().mkpath(ownLibrary);
    const QString otherPackage = files.filePath("Old.corvialibrary");
    QDir().mkpath(otherPackage);

    const struct {
        const char* name;
        QUrl url;
        int imported;
        std::optional<QString> otherLibrary;
    } cases[] = {
        { "web address", QUrl("https://example.com/photo.png"), 0, std::nullopt },
        { "the open library", QUrl::fromLocalFile(ownLibrary + "/"), 0, std::nullopt },
        { "another library", QUrl::fromLocalFile(otherPackage), 0, otherPackage },
        // The extension is compared exactly.
        { "upper-case extension", QUrl::fromLocalFile(files.filePath("Other.CORVIALIBRARY")), 0, std::nullopt },
        { "folder", QUrl::fromLocalFile(folder), 2, std::nullopt },
        { "image", QUrl::fromLocalFile(files.filePath("single.png")), 1, std::nullopt },
        { "text file", QUrl::fromLocalFile(files.filePath("notes.txt")), 0, std::nullopt },
    };
    // A fresh store and window for each case, so the photos counted are only those this URL adds.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        makeStore();
        // The status's path is the one the alert compares against and the one it reveals.
        storage->inner().setStatus({ PhotoLibraryLocation::device, 0, ownLibrary });
        drive(store->load());
        showWindow();
        const QList<QUuid> beforeIds = photoIdsOf(store->library());
        const QSet<QUuid> before(beforeIds.cbegin(), beforeIds.cend());
        view->openUrl(test.url);
        settle();
        const QList<QUuid> afterIds = photoIdsOf(store->library());
        // The set difference before and after gives the ids of the photos this URL imported.
        QSet<QUuid> added(afterIds.cbegin(), afterIds.cend());
        added.subtract(before);
        EXPECT_EQ(added.size(), test.imported);
        if (test.imported > 0)
            EXPECT_EQ(state().selection, added);
        else
            EXPECT_TRUE(state().selection.isEmpty());
        EXPECT_EQ(view->otherLibrary(), test.otherLibrary);
        EXPECT_EQ(view->otherLibraryAlert() != nullptr, test.otherLibrary.has_value());
        if (test.otherLibrary) {
            EXPECT_EQ(view->otherLibraryAlert()->text(), "Corvia uses the library in Documents \u203A Corvia");
            EXPECT_EQ(
                view->otherLibraryAlert()->informativeText(), "Corvia can\u2019t open \u201COld.corvialibrary\u201D.");
            // The alert's button reveals the library in use, ownLibrary, never the package that
            // was opened.
            press(view->otherLibraryAlert(), "corvia.other-library.show-in-finder");
            // The open library is revealed, never the package that was opened.
            EXPECT_EQ(revealed, QStringList { ownLibrary });
            EXPECT_EQ(view->otherLibrary(), std::nullopt);
            EXPECT_EQ(view->otherLibraryAlert(), nullptr);
            revealed.clear();
        }
        view.reset();
        store.reset();
    }
}

// While the store is busy, an opened file is refused rather than queued. The refusal sets the same
// notice a refused drop does.
TEST_F(LibraryWindowTest, AnOpenedFileRefusedWhileTheStoreIsBusyIsToldOf)
{
    QTemporaryDir files;
    writeFile(files.filePath("single.png"), pngBytes());
    openStore();
    showWindow();
    const qsizetype before = store->library().projects.size();
    storage->hold(GatedStorage::Call::save);
    // The save is held, so the rename stays in flight and the store reports busy.
    ASSERT_TRUE(store->rename(photo(0), QStringLiteral("Held")));
    ASSERT_TRUE(store->isBusy());

    // Once dropped without a word; the refusal reads as a refused drop does.
    view->openUrl(QUrl::fromLocalFile(files.filePath("single.png")));
    // The notice is set at once, without waiting for the held save.
    EXPECT_EQ(store->notice(), store->cannotAddNotice());
    storage->release(GatedStorage::Call::save);
    settle();
    // After the held save is released, nothing was imported later.
    EXPECT_EQ(store->library().projects.size(), before);
}

// Before the library opens, access to Documents is still undecided. Opening a URL asks for it, and
// the answer decides whether the library opens and the image is imported.
TEST_F(LibraryWindowTest, BeforeTheLibraryOpensAPackageOnlyOpensItAndAnImageWaitsForAccess)
{
    using PermissionKit::PermissionState;
    QTemporaryDir files;
    writeFile(files.filePath("single.png"), pngBytes());
    const struct {
        const char* name;
        QString path;
        PermissionState answer;
        bool opens;
        int imported;
    } cases[] = {
        { "package, access granted", files.filePath("Old.corvialibrary"), PermissionState::granted, true, 0 },
        { "image, access granted", files.filePath("single.png"), PermissionState::granted, true, 1 },
        { "image, access refused", files.filePath("single.png"), PermissionState::denied, false, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Access starts undecided, and test.answer is what the request will return.
        makeStore(PermissionState::notDetermined, test.answer);
        showWindow();
        ASSERT_FALSE(store->isReady());
        const qsizetype before = stored.projects.size();
        view->openUrl(QUrl::fromLocalFile(test.path));
        // Waits for the library to open and the import to land, or, when access is refused, just
        // for the answer to be recorded.
        waitUntil([&] {
            return test.opens ? store->isReady() && store->library().projects.size() == before + test.imported
                              : store->documentsAccess() == test.answer;
        });
        settle();
        EXPECT_EQ(store->isReady(), test.opens);
        // A library that never opened holds no photos, whatever `stored` contains.
        EXPECT_EQ(store->library().projects.size(), test.opens ? before + test.imported : 0);
        EXPECT_EQ(state().selection.size(), test.imported);
        // A package opened before the library is open does not bring up the other-library alert.
        EXPECT_EQ(view->otherLibraryAlert(), nullptr);
        view.reset();
        store.reset();
    }
}

// A launch route is applied once, as soon as its condition holds. After that it is dropped, so
// later changes do not apply it again.
TEST_F(LibraryWindowTest, LaunchRoutesApplyOnceWhenTheirConditionsHold)
{
    // An editor route waits while the library is empty and opens the first photo once one exists.
    stored = PhotoLibrary();
    makeStore();
    // An editor route for the Adjust tool, shown before the store has loaded.
    showWindow(PhotoLaunchScreen { PhotoLaunchScreen::Editor { EditorTool::adjust } });
    EXPECT_TRUE(state().path.isEmpty());
    drive(store->load());
    ASSERT_TRUE(store->isReady());
    EXPECT_TRUE(state().path.isEmpty());
    // The library loaded empty, so the route stays pending.
    EXPECT_TRUE(view->pendingLaunchScreen().has_value());

    // The first import gives the route its photo: the photo opens, is selected, and the tool comes
    // from the route.
    finish(store->importPhotos({ PhotoImport::data(QStringLiteral("Mug"), pngBytes()) }));
    settle();
    const QUuid first = photo(0);
    EXPECT_EQ(state().path, QList<QUuid> { first });
    EXPECT_EQ(state().selection, QSet<QUuid> { first });
    EXPECT_EQ(state().tool, EditorTool::adjust);
    EXPECT_FALSE(view->pendingLaunchScreen().has_value());
    EXPECT_TRUE(view->layoutView()->showsEditor());

    // Applied once: a newer first photo does not reopen anything.
    window().update([](PhotoWindowState& s) { s.path.clear(); });
    // The route was used up, so a newer photo opens nothing.
    finish(store->importPhotos({ PhotoImport::data(QStringLiteral("Lamp"), pngBytes()) }));
    settle();
    EXPECT_TRUE(state().path.isEmpty());
    view.reset();
    store.reset();

    // A settings route applies at once, before the library is open, and only once.
    stored = sampleLibrary();
    makeStore(PermissionKit::PermissionState::notDetermined);
    showWindow(PhotoLaunchScreen { PhotoLaunchScreen::Settings {} });
    // The settings route does not wait for the library: it calls openSettings during construction,
    // once.
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_FALSE(view->pendingLaunchScreen().has_value());
    view.reset();
    store.reset();

    // An export route opens the first photo and asks for its export sheet.
    makeStore();
    drive(store->load());
    // The store is loaded before the window, so the export route applies at once, opening photo 0
    // with an Export sheet for it alone.
    showWindow(PhotoLaunchScreen { PhotoLaunchScreen::Export {} });
    EXPECT_EQ(state().path, QList<QUuid> { photo(0) });
    EXPECT_EQ(state().sheet, (WindowSheet { WindowSheet::Export { { photo(0) } } }));
    EXPECT_NE(view->presentations()->sheet(), nullptr);
    // Still 1: settingsOpened is not reset within the test, and the export route does not open
    // settings.
    EXPECT_EQ(settingsOpened, 1);
}

// Becoming active reloads the library, and becoming inactive does not. A destroyed window stops
// reacting to activations.
TEST_F(LibraryWindowTest, AnActivationOfTheApplicationReloadsTheLibrary)
{
    openStore();
    showWindow();
    // Showing the window activates the application for real; that reload is over first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), hangCeilingMilliseconds));
    // Showing the window activates the application for real. The short wait and settle let that
    // reload finish before loads is counted.
    QTest::qWait(50);
    settle();
    const int loads = storage->inner().callCount(InMemoryPhotoLibraryStorage::Call::load);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    EXPECT_EQ(storage->inner().callCount(InMemoryPhotoLibraryStorage::Call::load), loads);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Exactly one more load follows the synthetic activation.
    waitUntil([&] { return storage->inner().callCount(InMemoryPhotoLibraryStorage::Call::load) == loads + 1; });
    // A window that went away follows activations no more.
    view.reset();
    // No window is left to react, so the count stays at loads + 1.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(storage->inner().callCount(InMemoryPhotoLibraryStorage::Call::load), loads + 1);
}

// The window's session cache holds at most the open photo's session. It is replaced when another
// photo opens and emptied when the editor closes.
TEST_F(LibraryWindowTest, TheSessionCacheKeepsOnlyTheOpenPhotosSessionAfterEachChange)
{
    openStore();
    showWindow();
    RegularLibraryView* layout = view->layoutView();
    EditorSessions& sessions = layout->sessions();
    EXPECT_EQ(sessions.count(), 0);

    window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
    ASSERT_NE(layout->editor(), nullptr);
    ASSERT_NE(layout->inspector()->editorInspector(), nullptr);
    // The editor and its inspector share the one cached session.
    EXPECT_EQ(sessions.count(), 1);
    // The cache returns the session it already holds, and the editor displays that same object.
    EXPECT_EQ(&layout->editor()->session(), sessions.session(photo(0), *store).get());

    window().update([&](PhotoWindowState& s) { s.open(photo(1)); });
    EXPECT_EQ(sessions.count(), 1);
    EXPECT_TRUE(sessions.contains(photo(1)));
    EXPECT_FALSE(sessions.contains(photo(0)));

    window().update([](PhotoWindowState& s) { s.path.clear(); });
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_FALSE(layout->showsEditor());
    EXPECT_NE(layout->inspector()->libraryInspector(), nullptr);
}

// A layout built over a binding that already has a photo open keeps that session. Later changes
// that do not touch the path leave it in place.
TEST_F(LibraryWindowTest, AWindowOpenedOnAPhotoKeepsItsSessionUntilThePhotoChanges)
{
    openStore();
    // The first look is no change: the session made for the photo open from the start stays.
    PhotoWindowBinding binding;
    binding.update([&](PhotoWindowState& s) { s.open(photo(2)); });
    RegularLibraryView layout(*store, binding, SamplePhotoLoader());
    EXPECT_TRUE(layout.sessions().contains(photo(2)));
    // A search change is not a change of photo, so the session stays, and the search field shows
    // the new text.
    binding.update([](PhotoWindowState& s) { s.search = QStringLiteral("mug"); });
    EXPECT_TRUE(layout.sessions().contains(photo(2)));
    EXPECT_EQ(layout.searchField()->text(), "mug");
    EXPECT_EQ(layout.searchField()->placeholderText(), "Search photos");
}

// Grid sections share one grid page, while a template section replaces it. Coming back builds a
// new grid, and a path to an unknown photo keeps the library inspector.
TEST_F(LibraryWindowTest, TheDetailShowsTheTemplatePageOrAFreshGridPage)
{
    openStore();
    showWindow();
    RegularLibraryView* layout = view->layoutView();
    const QUuid templateId = store->library().templates[0].id;
    QPointer<LibraryGridPage> firstGrid = layout->gridPage();
    ASSERT_NE(firstGrid, nullptr);
    window().update([](PhotoWindowState& s) { s.section = LibrarySection::unedited(); });
    // All and Unedited reuse the same grid page object.
    EXPECT_EQ(layout->gridPage(), firstGrid);

    window().update([&](PhotoWindowState& s) { s.section = LibrarySection::templatePage(templateId); });
    ASSERT_NE(layout->templatePage(), nullptr);
    EXPECT_EQ(layout->templatePage()->templateId(), templateId);
    EXPECT_EQ(layout->gridPage(), nullptr);
    // The QPointer is null, so the first grid was destroyed rather than hidden.
    EXPECT_TRUE(firstGrid.isNull());

    window().update([](PhotoWindowState& s) { s.section = LibrarySection::all(); });
    EXPECT_NE(layout->gridPage(), nullptr);
    EXPECT_EQ(layout->templatePage(), nullptr);

    // A photo on the path that the library no longer holds leaves the library inspector.
    window().update([](PhotoWindowState& s) { s.path = { QUuid::createUuid() }; });
    EXPECT_NE(layout->inspector()->libraryInspector(), nullptr);
}

// The editor and the library page each keep their own inspector choice. Hiding the column in the
// editor leaves the library page's choice as it was.
TEST_F(LibraryWindowTest, TogglingTheInspectorInTheEditorLeavesTheLibraryPagesChoice)
{
    openStore();
    showWindow();
    auto* settling = view->layoutView()->settlingInspector();
    EXPECT_TRUE(settling->isPresented());
    window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
    // With a photo open, this changes the editor's flag, as the unchanged showsLibraryInspector
    // confirms.
    window().update([](PhotoWindowState& s) { s.setShowsInspector(false); });
    EXPECT_FALSE(settling->isPresented());
    EXPECT_TRUE(state().showsLibraryInspector);

    // The column's own close writes back to the editor's flag only.
    window().update([](PhotoWindowState& s) { s.setShowsInspector(true); });
    // Waits for the column to appear and finish settling before closing it, so the close is not
    // taken as part of the animation.
    waitUntil([&] { return settling->isShown() && settling->column()->width() > 0; });
    waitUntil([&] { return !settling->presentation().isSettling; });
    // Closing the column itself writes false to showsTools and leaves the library flag alone.
    settling->setShown(false);
    EXPECT_FALSE(state().showsTools);
    EXPECT_TRUE(state().showsLibraryInspector);

    window().update([](PhotoWindowState& s) { s.path.clear(); });
    // Back on the library page, its own flag, still true, shows the column again.
    EXPECT_TRUE(settling->isPresented());
    window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
    // Reopening the editor uses the editor's flag, still false, so the column stays hidden.
    EXPECT_FALSE(settling->isPresented());
}

// A photo window and the library window each keep their own state and sessions. When the photo is
// deleted, both drop it: the photo window shows Photo unavailable and the library window closes
// its editor.
TEST_F(LibraryWindowTest, ADeletedPhotoTurnsItsPhotoWindowIntoPhotoUnavailable)
{
    openStore();
    showWindow();
    window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
    photoWindow = std::make_unique<PhotoEditorWindow>(*store, photo(0));
    photoWindow->show();
    ASSERT_NE(photoWindow->editor(), nullptr);
    ASSERT_NE(photoWindow->editorInspector(), nullptr);
    // Its own state and sessions: a tool chosen here leaves the library window's alone.
    photoWindow->window().update([](PhotoWindowState& s) { s.tool = EditorTool::canvas; });
    // The library window keeps its default tool while the photo window switches to Canvas.
    EXPECT_EQ(state().tool, EditorTool::background);
    EXPECT_NE(
        photoWindow->sessions().session(photo(0), *store), view->layoutView()->sessions().session(photo(0), *store));

    finish(store->deletePhotos({ photo(0) }));
    settle();
    EXPECT_TRUE(photoWindow->window().state().path.isEmpty());
    EXPECT_EQ(photoWindow->editor(), nullptr);
    EXPECT_EQ(photoWindow->editorInspector(), nullptr);
    EXPECT_TRUE(photoWindow->unavailableView()->isVisible());
    EXPECT_EQ(photoWindow->unavailableView()->titleLabel()->text(), "Photo unavailable");
    EXPECT_EQ(photoWindow->unavailableView()->descriptionLabel()->text(), "It was deleted, here or on another device.");
    // The library window's prune closed its editor too.
    EXPECT_TRUE(state().path.isEmpty());
    EXPECT_FALSE(view->layoutView()->showsEditor());
}

// A photo window starts on its photo with the editor defaults before the library is open. Showing
// the window loads the library, and then the editor and inspector appear.
TEST_F(LibraryWindowTest, APhotoWindowOpensOnItsPhotoAndOpensTheLibraryWhenFirstShown)
{
    makeStore();
    const QUuid id = stored.projects[1].id;
    photoWindow = std::make_unique<PhotoEditorWindow>(*store, id);
    const PhotoWindowState& opened = photoWindow->window().state();
    EXPECT_EQ(opened.path, QList<QUuid> { id });
    EXPECT_EQ(opened.selection, QSet<QUuid> { id });
    EXPECT_EQ(opened.tool, EditorTool::background);
    EXPECT_DOUBLE_EQ(opened.brushRadius, 0.035);
    EXPECT_EQ(opened.edgeMode, BrushMode::erase);
    EXPECT_TRUE(photoWindow->settlingInspector()->isPresented());
    EXPECT_GE(photoWindow->minimumWidth(), 720);
    EXPECT_GE(photoWindow->minimumHeight(), 540);
    // Before the library is open the inspector column has nothing to show.
    EXPECT_EQ(photoWindow->editorInspector(), nullptr);
    EXPECT_FALSE(store->isReady());

    photoWindow->show();
    // Showing the window is what starts the load.
    waitUntil([&] { return store->isReady(); });
    EXPECT_EQ(photoWindow->window().state().path, QList<QUuid> { id });
    ASSERT_NE(photoWindow->editorInspector(), nullptr);
    ASSERT_NE(photoWindow->editor(), nullptr);
    EXPECT_FALSE(photoWindow->editor()->isUnavailable());
    // The column opened before the photo was found still has the inspector's ideal width.
    EXPECT_EQ(photoWindow->settlingInspector()->column()->width(), PhotoEditorWindow::inspectorIdealWidth);
}

// The back button is labelled with the page the photo was opened from and returns to that page. A
// template's page is named after the template, here "White".
TEST_F(LibraryWindowTest, TheEditorsBackButtonReturnsToThePageThePhotoWasOpenedFrom)
{
    const struct {
        const char* name;
        bool templatePage;
        LibrarySection section;
        const char* title;
    } cases[] = {
        { "all photos", false, LibrarySection::all(), "All Photos" },
        { "unedited", false, LibrarySection::unedited(), "Unedited" },
        { "a template's page", true, LibrarySection::all(), "White" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        showEditor();
        const LibrarySection section
            = test.templatePage ? LibrarySection::templatePage(store->library().templates[0].id) : test.section;
        // Closes the editor, switches section, then reopens the photo, so the editor records the
        // new section as its way back.
        window().update([&](PhotoWindowState& s) {
            s.path.clear();
            s.section = section;
        });
        window().update([&](PhotoWindowState& s) { s.open(photo(0)); });
        QToolButton* back = backButton();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisible());
        EXPECT_EQ(back->accessibleName(), "Back");
        EXPECT_EQ(back->text(), test.title);
        EXPECT_EQ(back->toolTip(), QStringLiteral("Back to %1").arg(test.title));

        QTest::mouseClick(back, Qt::LeftButton);
        expectLibraryPage();
        EXPECT_EQ(state().section, section);
        // Only the template case returns to a template page; the others return to a grid page.
        EXPECT_EQ(view->layoutView()->templatePage() != nullptr, test.templatePage);
        EXPECT_EQ(view->layoutView()->gridPage() != nullptr, !test.templatePage);
        view.reset();
        store.reset();
    }
}

// Choosing any sidebar row while the editor shows closes the editor and shows that row's page,
// even the row of the section already shown.
TEST_F(LibraryWindowTest, TheSidebarsRowsLeaveTheEditorForTheirPage)
{
    const struct {
        const char* name;
        bool templateRow;
        LibrarySection row;
        bool byKeys;
    } cases[] = {
        { "the section shown", false, LibrarySection::all(), false },
        { "another section", false, LibrarySection::unedited(), false },
        { "a template", true, LibrarySection::all(), false },
        { "the next row by the arrow key", false, LibrarySection::unedited(), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        showEditor();
        LibrarySidebar* sidebar = view->layoutView()->sidebar();
        const LibrarySection row
            = test.templateRow ? LibrarySection::templatePage(store->library().templates[0].id) : test.row;
        if (test.byKeys) {
            // The list takes focus on the All row, and Down moves to the next row, Unedited.
            sidebar->list()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(sidebar->list(), Qt::Key_Down);
        } else {
            QListWidgetItem* item = sidebar->item(row);
            ASSERT_NE(item, nullptr);
            QWidget* viewport = sidebar->list()->viewport();
            // The row's centre in viewport coordinates. A template row has a widget there, so the
            // click goes to that widget, mapped into its own coordinates.
            const QPoint point = sidebar->list()->visualItemRect(item).center();
            // A template's row is a widget over the list; the click lands on it, as a user's does.
            QWidget* target = viewport->childAt(point) ? viewport->childAt(point) : viewport;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(viewport, point));
        }
        expectLibraryPage();
        EXPECT_EQ(state().section, row);
        EXPECT_EQ(view->layoutView()->templatePage() != nullptr, test.templateRow);
        view.reset();
        store.reset();
    }
}

TEST_F(LibraryWindowTest, EscapeAndAltLeftGoBackUnlessAFieldOrASheetTakesTheKey)
{
    // Returns a function that first switches the editor to the given tool, then picks a control
    // from that tool's inspector. It returns null if the inspector is missing or of another type.
    const auto toolControl = [this](EditorTool tool, const std::function<QWidget*(QWidget*)>& pick) {
        return [this, tool, pick]() -> QWidget* {
            window().update([tool](PhotoWindowState& s) { s.tool = tool; });
            EditorInspector* inspector = view->layoutView()->inspector()->editorInspector();
            return inspector ? pick(inspector->toolInspector()->inspector()) : nullptr;
        };
    };
    // The canvas and the swatch do not edit text, so Escape and Alt+Left reach the window and go
    // back. The caption and search fields keep the keys for editing.
    const std::function<QWidget*()> canvas
        = [this]() -> QWidget* { return view->layoutView()->editor()->stage()->editorCanvas(); };
    const std::function<QWidget*()> swatch = toolControl(EditorTool::background, [](QWidget* inspector) -> QWidget* {
        auto* background = qobject_cast<BackgroundInspector*>(inspector);
        return background ? background->photoSwatch() : nullptr;
    });
    const std::function<QWidget*()> caption = toolControl(EditorTool::brand, [](QWidget* inspector) -> QWidget* {
        auto* brand = qobject_cast<BrandInspector*>(inspector);
        return brand ? brand->captionField() : nullptr;
    });
    const std::function<QWidget*()> search = [this]() -> QWidget* { return view->layoutView()->searchField(); };
    const QKeyCombination escape(Qt::Key_Escape);
    const QKeyCombination altLeft(Qt::AltModifier, Qt::Key_Left);
    const struct {
        const char* name;
        QKeyCombination keys;
        std::function<QWidget*()> focus;
        bool goesBack;
    } cases[] = {
        { "Escape on the canvas", escape, canvas, true },
        { "Alt+Left on the canvas", altLeft, canvas, true },
        { "Escape on a swatch", escape, swatch, true },
        { "Alt+Left on a swatch", altLeft, swatch, true },
        { "Escape in the caption", escape, caption, false },
        { "Alt+Left in the caption", altLeft, caption, false },
        { "Escape in the search field", escape, search, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        showEditor();
        // Looked up after showEditor, because the controls belong to this pass's new view.
        QWidget* focus = test.focus();
        ASSERT_NE(focus, nullptr);
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focus->hasFocus());
        QTest::keyClick(focus, test.keys.key(), test.keys.keyboardModifiers());
        if (test.goesBack) {
            expectLibraryPage();
            // The keyboard lands on the grid, where the photo that was open is selected.
            QApplication::processEvents();
            LibraryGridPage* grid = view->layoutView()->gridPage();
            ASSERT_NE(grid, nullptr);
            EXPECT_TRUE(grid->responder()->hasFocus());
        } else {
            // The key stayed in the field, so the photo is still open.
            EXPECT_EQ(state().path, QList<QUuid> { photo(0) });
            EXPECT_TRUE(view->layoutView()->showsEditor());
        }
        view.reset();
        store.reset();
    }

    // A sheet over the editor takes Escape for itself.
    showEditor();
    // Opening the rename sheet through the window state puts a name sheet over the editor.
    window().update([](PhotoWindowState& s) { s.renamingPhoto = true; });
    NameSheet* sheet = view->layoutView()->editor()->renameSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    // The sheet must be the active window before the key is sent, or Escape would not reach it.
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, activationCeiling));
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    // Escape closes only the sheet and clears renamingPhoto, leaving the editor open.
    EXPECT_FALSE(state().renamingPhoto);
    EXPECT_EQ(state().path, QList<QUuid> { photo(0) });

    // On the library page Escape is the grid's again: it clears the selection.
    QTest::mouseClick(backButton(), Qt::LeftButton);
    expectLibraryPage();
    GridResponderView* responder = view->layoutView()->gridPage()->responder();
    responder->setFocus(Qt::TabFocusReason);
    // On the library page the grid handles Escape itself and clears the selection.
    QTest::keyClick(responder, Qt::Key_Escape);
    EXPECT_TRUE(state().selection.isEmpty());
}

// A photo imported while the editor shows leaves the editor and selects the new photo in a visible
// grid, whether it arrived as an opened file or through Import Photos.
TEST_F(LibraryWindowTest, PhotosImportedFromTheEditorShowInTheGrid)
{
    QTemporaryDir files;
    const QString file = files.filePath("new.png");
    writeFile(file, pngBytes());
    // The presenter hands back the file at once, standing in for the file dialog.
    filePresenter = [file](QWidget*, std::function<void(QStringList)> chosen) { chosen({ file }); };
    const struct {
        const char* name;
        std::function<void()> import;
    } cases[] = {
        { "a file the application is asked to open", [&] { view->openUrl(QUrl::fromLocalFile(file)); } },
        { "Import Photos…", [&] { window().update([](PhotoWindowState& s) { s.choosingFiles = true; }); } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        showEditor();
        const QList<QUuid> beforeIds = photoIdsOf(store->library());
        test.import();
        settle();
        QList<QUuid> added = photoIdsOf(store->library());
        // Removing the ids that existed before leaves only the photos this import added.
        added.removeIf([&](const QUuid& id) { return beforeIds.contains(id); });
        ASSERT_EQ(added.size(), 1);
        EXPECT_TRUE(state().path.isEmpty());
        EXPECT_FALSE(view->layoutView()->showsEditor());
        ASSERT_NE(view->layoutView()->gridPage(), nullptr);
        EXPECT_TRUE(view->layoutView()->gridPage()->isVisible());
        EXPECT_EQ(state().selection, QSet<QUuid> { added.first() });
        view.reset();
        store.reset();
    }
}
