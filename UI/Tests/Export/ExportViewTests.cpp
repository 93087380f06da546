// The export sheet and its action bar over a real store whose work ends when the test says so:
// when exports start, how a format switch and Cancel end them, when the sheet closes, what is
// saved on the way out, and what the bar offers in each state.

#include "EditorSession.h"
#include "ExportActions.h"
#include "ExportPreview.h"
#include "ExportView.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "RealStoreSupport.h"
#include "ShareLayer.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Drives ExportView, the export sheet, and its ExportActions bar over a StoreTest store whose
// storage calls and processor renders can be held and released, so a test can stop in the middle
// of an operation. SetUp opens the store and gives each photo's working asset some bytes so its
// edit renders. open() builds and shows a sheet whose file dialogs are replaced: both record the
// files they are offered in offered and answer with chosen, and any name clash is answered with
// keep both. Tests wait on conditions with waitUntil and count "photo.export" starts on the sink
// to see when the sheet began an export. TearDown releases the processor, destroys the sheet and
// settles the store before the base class tears down.
class ExportViewTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        ASSERT_TRUE(folder.isValid());
        // The images the photos' edits read, so that they render.
        for (const PhotoProject& photo : store->library().projects)
            storage->inner().putAsset(photo.edit.workingAsset, photo.name.toUtf8());
    }
    void TearDown() override
    {
        // The processor is released before the sheet is destroyed and the store settles, so
        // settle() is not left waiting on a render that is still held.
        if (processor)
            processor->setHeld(false);
        sheet.reset();
        if (store)
            settle();
        StoreTest::TearDown();
    }

    ExportView& open(const QSet<QUuid>& ids)
    {
        sheet = std::make_unique<ExportView>(*store, ids);
        // Every dialog is answered by these lambdas instead of a real window, so a save runs
        // without any user input.
        sheet->actions()->setFileDialogs(ExportFileDialogs {
            .chooseFile =
                [this](const ExportFile& file) {
                    offered << file;
                    // An empty chosen acts as a dialog the user cancelled. A test sets chosen
                    // before it triggers a save.
                    return chosen;
                },
            .chooseFolder =
                [this](const QList<ExportFile>& files) {
                    offered += files;
                    return chosen;
                },
            .askAboutExisting = [](const QStringList&) { return ExistingFilesAnswer::keepBoth; },
        });
        sheet->show();
        return *sheet;
    }
    void waitUntilReady()
    {
        waitUntil([this] { return sheet->isReady(); });
    }
    // The number of "photo.export" entries in sink->started is how many exports the sheet has
    // begun.
    qsizetype exportsStarted() const { return sink->started.count("photo.export"); }
    ExportActions& bar() const { return *sheet->actions(); }

    QTemporaryDir folder;
    std::optional<QString> chosen;
    QList<ExportFile> offered;
    std::unique_ptr<ExportView> sheet;
};

} // namespace

TEST(ExportActionsContentTests, TheBarFollowsTheStateOfTheStoreAndTheSheet)
{
    struct Case {
        const char* state;
        bool isBusy, canCancel, ready, saved;
        qsizetype files;
        bool hasSaver;
        ExportActionsContent expected;
    };
    // Each row pairs a state of the store and the sheet with the bar content expected for it.
    // "Renaming" is passed in as the progress title. The save text reads "Save…" for zero or one
    // file, "Save to Folder…" for three, and "Saved" once the files are saved, with the checkmark
    // symbol in place of folder. The "no saver" row changes only the last flag.
    const Case cases[] = {
        { "waiting for a rename", true, false, false, false, 0, true,
            { true, "Renaming", false, "Save…", "folder", false, false, false } },
        { "exporting", true, true, false, false, 0, true,
            { true, "Renaming", true, "Save…", "folder", false, false, false } },
        { "one file ready", false, false, true, false, 1, true,
            { false, "", false, "Save…", "folder", true, true, true } },
        { "three files ready", false, false, true, false, 3, true,
            { false, "", false, "Save to Folder…", "folder", true, true, true } },
        { "no saver", false, false, true, false, 3, false,
            { false, "", false, "Save to Folder…", "folder", true, true, false } },
        { "saved", false, false, true, true, 3, true,
            { false, "", false, "Saved", "checkmark.circle.fill", true, true, true } },
        { "adding to Pictures", true, false, false, true, 3, true,
            { true, "Renaming", false, "Saved", "checkmark.circle.fill", false, false, false } },
        { "no files", false, false, false, false, 0, true,
            { false, "", false, "Save…", "folder", false, false, false } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(exportActionsContent(
                      test.isBusy, test.canCancel, "Renaming", test.ready, test.saved, test.files, test.hasSaver),
            test.expected)
            << test.state;
}

TEST(ExportViewTextTests, TitlesNotesAndSizes)
{
    EXPECT_EQ(ExportView::title(1), "Export");
    EXPECT_EQ(ExportView::title(0), "Export 0 Photos");
    EXPECT_EQ(ExportView::title(3), "Export 3 Photos");
    EXPECT_EQ(ExportView::sizeText({ 2048, 1536 }), "2048 × 1536");
    EXPECT_EQ(ExportView::formatNote(PhotoExportFormat::jpeg), "Smaller files. Transparent areas become white.");
}

TEST_F(ExportViewTest, OpeningWhileAnotherOperationRunsShowsItsProgressThenExports)
{
    // Holding the storage's save keeps the rename running, so the sheet opens while another
    // operation is under way.
    storage->hold(GatedStorage::Call::save);
    ASSERT_TRUE(store->rename(store->library().projects[0].id, "Cup"));
    const QString renaming = store->progress();
    open(photoIds({ 0 }));
    QCoreApplication::processEvents();
    // While the rename runs, the bar shows that rename's progress title and offers Cancel only if
    // the store can cancel. No export has started yet.
    EXPECT_FALSE(bar().progressRow()->isHidden());
    EXPECT_EQ(bar().progressTitle()->text(), renaming);
    EXPECT_EQ(bar().cancelButton()->isHidden(), !store->canCancel());
    EXPECT_EQ(exportsStarted(), 0);

    storage->release(GatedStorage::Call::save);
    // Once the rename finishes, exactly one export starts, and the rename's result is kept.
    waitUntilReady();
    EXPECT_EQ(exportsStarted(), 1);
    EXPECT_EQ(store->exports().size(), 1);
    EXPECT_EQ(store->library().projects[0].name, "Cup");
    // The test processor's files are no images: the spinner stays while the buttons work.
    EXPECT_FALSE(sheet->preview().has_value());
    EXPECT_FALSE(sheet->previewPanel()->spinner()->isHidden());
    EXPECT_TRUE(bar().saveButton()->isEnabled());
    EXPECT_TRUE(bar().progressRow()->isHidden());
}

// The store's renders finish the photo under way before a cancellation takes effect, so the
// held processor is released after Cancel or a format switch to let the operation end.
TEST_F(ExportViewTest, SwitchingToJpegMidExportCancelsQuietlyAndExportsAgain)
{
    processor->setHeld(true);
    open(photoIds({ 0, 1, 2 }));
    // Waiting for this text ensures the first render is under way and held when the format
    // changes.
    waitUntil([this] { return store->progress() == "Exporting photo 1 of 3"; });
    sheet->formatButton(PhotoExportFormat::jpeg)->click();
    EXPECT_FALSE(sheet->preview().has_value());
    // The old export ends without waiting for the render the processor holds, and the new one
    // starts at once.
    waitUntil([this] { return exportsStarted() == 2; });
    EXPECT_TRUE(store->isBusy());

    processor->setHeld(false);
    waitUntilReady();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(store->notice().has_value());
    EXPECT_FALSE(store->errorMessage().has_value());
    EXPECT_EQ(exportsStarted(), 2);
    // The first export is recorded as cancelled and the second as a success. No notice or error
    // appears, which is the quiet part of the switch.
    EXPECT_EQ(sink->outcomes,
        (QList<Observability::OperationOutcome> {
            Observability::OperationOutcome::cancelled, Observability::OperationOutcome::success }));
    ASSERT_EQ(store->exports().size(), 3);
    // All three exports come from the second run, so each file is a JPEG.
    for (const QString& file : store->exports())
        EXPECT_TRUE(file.endsWith(".jpg")) << file.toStdString();
}

TEST_F(ExportViewTest, CancelShowsTheNoticeAndClosesWithoutSavingSettings)
{
    processor->setHeld(true);
    open(photoIds({ 0, 1 }));
    // The Cancel button appears only once the held export is running.
    waitUntil([this] { return !bar().cancelButton()->isHidden(); });
    QTest::mouseClick(bar().cancelButton(), Qt::LeftButton);
    // The held render must finish before the cancelled operation can end and the sheet can close.
    processor->setHeld(false);
    waitUntil([this] { return !sheet->isVisible(); });
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    settle();
    EXPECT_EQ(sink->started.count("photo.process"), 0);
}

TEST_F(ExportViewTest, AChosenFormatIsSavedAfterTheRunningOperationAndOpensTheNextSheet)
{
    open(photoIds({ 0 }));
    sheet->formatButton(PhotoExportFormat::jpeg)->click();
    waitUntilReady();
    // Another window's rename runs when a message closes the sheet.
    storage->hold(GatedStorage::Call::save);
    ASSERT_TRUE(store->rename(store->library().projects[0].id, "Cup"));
    store->setNotice(QString("Another window finished"));
    // A new notice closes the sheet at once, even though the held rename is still running.
    EXPECT_FALSE(sheet->isVisible());
    QTest::qWait(50);
    // The jpeg choice waits behind the rename, so the saved setting still reads png.
    EXPECT_EQ(store->library().settings.exportFormat, PhotoExportFormat::png);
    const qsizetype before = sink->started.size();

    storage->release(GatedStorage::Call::save);
    waitUntil([this] { return store->library().settings.exportFormat == PhotoExportFormat::jpeg; });
    EXPECT_EQ(store->library().projects[0].name, "Cup");
    // Releasing the rename leads to exactly one more started operation, and the format is saved
    // with it.
    EXPECT_EQ(sink->started.size(), before + 1);

    settle();
    open(photoIds({ 0 }));
    // The next sheet starts from the saved format, and its jpeg button is checked.
    EXPECT_EQ(sheet->format(), PhotoExportFormat::jpeg);
    EXPECT_TRUE(sheet->formatButton(PhotoExportFormat::jpeg)->isChecked());
    waitUntilReady();
    EXPECT_TRUE(store->exports().constFirst().endsWith(".jpg"));
}

TEST_F(ExportViewTest, TheCloseButtonForgetsTheFilesAndAnUnchangedFormatStartsNothing)
{
    open(photoIds({ 0 }));
    waitUntilReady();
    // A snapshot of every operation started so far. It lets the test show that closing starts
    // nothing new.
    const QStringList before = sink->started;
    const QString file = store->exports().constFirst();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // Closing clears the store's list of exports.
    EXPECT_TRUE(store->exports().isEmpty());
    // The exported file itself stays on disk.
    EXPECT_TRUE(QFile::exists(file));
    sheet.reset();
    settle();
    // The format was never changed, so after the sheet is gone and the store has settled, no
    // operation has started.
    EXPECT_EQ(sink->started, before);
}

TEST_F(ExportViewTest, TheFormatsReadAsOneChoiceOfTwoAndTheArrowKeysMoveTheChoice)
{
    open(photoIds({ 0 }));
    waitUntilReady();
    QAbstractButton* png = sheet->formatButton(PhotoExportFormat::png);
    QAbstractButton* jpeg = sheet->formatButton(PhotoExportFormat::jpeg);
    const auto read = [](QAbstractButton* button) {
        QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(button);
        EXPECT_NE(reading, nullptr);
        return reading;
    };
    for (auto [button, name] : { std::pair { png, "PNG" }, std::pair { jpeg, "JPEG" } }) {
        SCOPED_TRACE(name);
        QAccessibleInterface* reading = read(button);
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->role(), QAccessible::RadioButton);
        EXPECT_EQ(reading->text(QAccessible::Name), QString::fromLatin1(name));
        EXPECT_TRUE(reading->state().checkable);
        // Only png is checked at first, which matches the png setting a new library has in the
        // format test above.
        EXPECT_EQ(reading->state().checked, button == png);
    }

    // The look and the keyboard stay the buttons' own: the arrows move the choice.
    sheet->activateWindow();
    png->setFocus();
    // The Right arrow moves both the focus and the check from png to jpeg, and the accessible
    // state follows.
    QTest::keyClick(png, Qt::Key_Right);
    EXPECT_TRUE(jpeg->hasFocus());
    EXPECT_TRUE(jpeg->isChecked());
    EXPECT_TRUE(read(jpeg)->state().checked);
    EXPECT_FALSE(read(png)->state().checked);

    // A screen reader's press chooses the format as a click would.
    read(png)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(png->isChecked());
    EXPECT_EQ(sheet->format(), PhotoExportFormat::png);
}

TEST_F(ExportViewTest, EscapeAndClosingAreRefusedWhileTheStoreWorks)
{
    processor->setHeld(true);
    open(photoIds({ 0 }));
    waitUntil([this] { return store->isBusy(); });
    // Escape is pressed while the export is held. The checks below show it did not close the
    // sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // The window manager's close control.
    QCloseEvent userClose;
    QSpontaneKeyEvent::setSpontaneous(&userClose);
    // Delivered as the window system does; sendEvent would mark it as the program's own.
    QCoreApplication::instance()->notify(sheet.get(), &userClose);
    // The close event is refused, and the sheet's own close button is disabled while the store is
    // busy.
    EXPECT_FALSE(userClose.isAccepted());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->closeButton()->isEnabled());

    processor->setHeld(false);
    waitUntilReady();
    EXPECT_TRUE(sheet->closeButton()->isEnabled());
    // Once the export is ready, the same Escape closes the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ExportViewTest, QuittingTheApplicationClosesTheSheetEvenWhileTheStoreWorks)
{
    processor->setHeld(true);
    open(photoIds({ 0 }));
    waitUntil([this] { return store->isBusy(); });
    // What quitting does to every window: a close that is not the user's.
    EXPECT_TRUE(sheet->close());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ExportViewTest, ANewMessageClosesTheSheetButOneShownBeforeDoesNot)
{
    // This message existed before the sheet opened, so it does not close the sheet. Clearing it
    // does not close the sheet either.
    store->setErrorMessage(QString("An older failure"));
    open(photoIds({ 0 }));
    waitUntilReady();
    EXPECT_TRUE(sheet->isVisible());
    store->setErrorMessage(std::nullopt);
    EXPECT_TRUE(sheet->isVisible());
    const QStringList files = store->exports();
    // A notice set while the sheet is open closes it.
    store->setNotice(QString("Another window finished"));
    EXPECT_FALSE(sheet->isVisible());
    // Closing because of a message keeps the files listed.
    EXPECT_EQ(store->exports(), files);
}

TEST_F(ExportViewTest, ASetWhosePhotosAreGoneShowsNoRowsAndNothingToSave)
{
    // The only id belongs to no photo. The title counts the one id and reads "Export", and one
    // export still starts and then ends with no rows.
    open({ QUuid::createUuid() });
    EXPECT_EQ(sheet->windowTitle(), "Export");
    waitUntil([this] { return exportsStarted() == 1 && !store->isBusy(); });
    EXPECT_TRUE(sheet->exportProjects().isEmpty());
    // The size labels in the rows are found by this object name.
    EXPECT_TRUE(sheet->findChildren<QLabel*>("corvia.export.row.size").isEmpty());
    EXPECT_FALSE(sheet->isReady());
    for (QPushButton* button : { bar().saveButton(), bar().shareButton(), bar().photosButton() })
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(bar().saveButton()->text(), "Save…");
    EXPECT_FALSE(sheet->previewPanel()->spinner()->isHidden());
}

TEST_F(ExportViewTest, SizeRowsKeepThePhotosKnownWhenTheSheetWasMade)
{
    open(photoIds({ 0, 2 }));
    EXPECT_EQ(sheet->windowTitle(), "Export 2 Photos");
    waitUntilReady();
    // Deleting a photo after the sheet was built leaves both of its rows, with the names and sizes
    // read when the sheet was made.
    finish(store->deletePhotos(photoIds({ 0 })));
    settle();
    const QList<QLabel*> sizes = sheet->findChildren<QLabel*>("corvia.export.row.size");
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0]->text(), "2048 × 2048");
    EXPECT_EQ(sheet->exportProjects()[0].name, "Mug");
    EXPECT_EQ(sheet->exportProjects()[1].name, "Chair");
}

TEST_F(ExportViewTest, ReturnSavesTheFileOfTheChosenFormatAndANewExportClearsSaved)
{
    // With a single export, the save goes through chooseFile, and this path is where that dialog
    // answers the file should go.
    chosen = QDir(folder.path()).filePath("Listing.jpg");
    open(photoIds({ 0 }));
    sheet->formatButton(PhotoExportFormat::jpeg)->click();
    waitUntilReady();
    // A JPEG preview has no transparent areas, so no checkerboard is shown.
    EXPECT_FALSE(sheet->previewPanel()->transparent());
    // Return starts the save in the same way as the Save button.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    waitUntil([this] { return sheet->saved(); });
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].format, PhotoExportFormat::jpeg);
    EXPECT_EQ(offered[0].mimeType(), "image/jpeg");
    // The saved file is the same size as the exported file, which shows it is a copy.
    EXPECT_EQ(QFile(*chosen).size(), QFile(store->exports().constFirst()).size());
    EXPECT_EQ(bar().saveButton()->text(), "Saved");
    EXPECT_EQ(bar().content().saveSymbol, "checkmark.circle.fill");

    // Changing the format begins a new export, clears saved, and turns the checkerboard back on
    // for PNG.
    sheet->formatButton(PhotoExportFormat::png)->click();
    EXPECT_FALSE(sheet->saved());
    EXPECT_TRUE(sheet->previewPanel()->transparent());
}

TEST_F(ExportViewTest, SavingFailuresCloseTheSheetAndACancelledDialogDoesNothing)
{
    open(photoIds({ 0, 1 }));
    waitUntilReady();
    // The dialog answers empty, so this save is cancelled: the sheet stays open, nothing is saved,
    // and the bar does not report a save in progress.
    chosen = std::nullopt;
    bar().saveButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->saved());
    EXPECT_FALSE(bar().savesFiles());

    // A regular file where the folder should be.
    chosen = QDir(folder.path()).filePath("not-a-folder");
    QFile blocker(*chosen);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bar().saveButton()->click();
    // The copy fails because a regular file holds the folder's path. The failure becomes the
    // store's error message and closes the sheet.
    waitUntil([this] { return !sheet->isVisible(); });
    ASSERT_TRUE(store->errorMessage().has_value());
    EXPECT_TRUE(store->errorMessage()->contains("couldn’t be saved in “not-a-folder”"))
        << store->errorMessage()->toStdString();
    EXPECT_FALSE(sheet->saved());
}

TEST_F(ExportViewTest, AddingToPicturesShowsProgressWithoutCancelThenSaved)
{
    open(photoIds({ 0, 1, 2 }));
    waitUntilReady();
    EXPECT_EQ(bar().saveButton()->text(), "Save to Folder…");
    const QStringList files = store->exports();
    QTest::mouseClick(bar().photosButton(), Qt::LeftButton);
    // Adding to Pictures shows its own progress title and never offers Cancel.
    EXPECT_EQ(bar().progressTitle()->text(), "Saving to Pictures");
    EXPECT_TRUE(bar().cancelButton()->isHidden());
    // During the save, the preview panel uses the preview identifier. After the save, it switches
    // to the ready identifier.
    EXPECT_EQ(sheet->previewPanel()->picture()->objectName(), ExportPreview::previewIdentifier());
    waitUntil([this] { return sheet->saved(); });
    // The saver receives the exported files as a single batch.
    EXPECT_EQ(saver->savedBatches(), QList<QStringList> { files });
    EXPECT_EQ(bar().saveButton()->text(), "Saved");
    EXPECT_EQ(sheet->previewPanel()->picture()->objectName(), ExportPreview::readyIdentifier());
}

TEST_F(ExportViewTest, ARefusingSaverClosesTheSheetWithItsMessage)
{
    const QString refusal = "Allow Corvia to add photos in Settings, or save your exports to a folder instead.";
    // The saver is told to throw before the sheet opens, so the first attempt to add fails with
    // this text.
    saver->setFailure(std::make_exception_ptr(std::runtime_error(refusal.toStdString())));
    open(photoIds({ 0 }));
    waitUntilReady();
    bar().addToPictures();
    waitUntil([this] { return !sheet->isVisible(); });
    EXPECT_EQ(store->errorMessage(), refusal);
    EXPECT_FALSE(sheet->saved());
}

TEST_F(ExportViewTest, ThePreviewIsTheFirstFileAtMostNineHundredPixelsOnACheckerboardForPng)
{
    open(photoIds({ 0 }));
    waitUntilReady();
    // A transparent 1800 × 1200 image. Limiting it to 900 pixels halves both sides, giving 900 ×
    // 600.
    QImage picture(1800, 1200, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const QString file = QDir(folder.path()).filePath("first.png");
    ASSERT_TRUE(picture.save(file));
    // Only the first file is read for the preview, so it does not matter that the second one was
    // never written.
    store->setExports({ file, QDir(folder.path()).filePath("second.png") });
    waitUntil([this] { return sheet->preview().has_value(); });
    EXPECT_EQ(sheet->preview()->size(), QSize(900, 600));
    EXPECT_TRUE(sheet->previewPanel()->transparent());
    EXPECT_FALSE(sheet->previewPanel()->picture()->isHidden());
    EXPECT_EQ(sheet->previewPanel()->picture()->objectName(), ExportPreview::readyIdentifier());
    EXPECT_EQ(sheet->previewPanel()->picture()->accessibleName(), "Exported photo");
    EXPECT_EQ(bar().saveButton()->text(), "Save to Folder…");
}

TEST(ExportPreviewTests, ThePictureFitsBetweenTheMarginsKeepingItsShape)
{
    const QRect wide = ExportPreview::pictureArea(QSize(480, ExportPreview::panelHeight), QSize(2000, 1000));
    // A 2000 × 1000 image keeps its 2:1 shape within 0.02 and is centred across the 480-pixel
    // width.
    EXPECT_NEAR(double(wide.width()) / wide.height(), 2.0, 0.02);
    EXPECT_EQ(wide.center().x(), QRect(0, 0, 480, 1).center().x());
    const QRect tall = ExportPreview::pictureArea(QSize(480, ExportPreview::panelHeight), QSize(1000, 2000));
    // A tall image stays within the vertical margins at the top and at the bottom.
    EXPECT_GE(tall.top(), ExportPreview::verticalMargin);
    EXPECT_LE(tall.bottom(), ExportPreview::panelHeight - ExportPreview::verticalMargin);
    // An empty image size gives an empty area.
    EXPECT_TRUE(ExportPreview::pictureArea(QSize(480, 340), QSize()).isEmpty());
}

TEST(ExportViewEditorTests, AnEditorDraftCommittedRightBeforeOpeningIsInTheExportedFile)
{
    // The sheet finds the session itself: while the editor still holds it, and after the editor
    // closed and only the session's queued commit holds it.
    for (const bool editorCloses : { false, true }) {
        SCOPED_TRACE(editorCloses ? "editor closed" : "editor open");
        auto storage = std::make_shared<InMemoryPhotoLibraryStorage>();
        std::unique_ptr<PhotoStore> store = openStoreWithProcessor(storage);
        finish(store->importPhotos({ PhotoImport::data("Mug", productPhoto()) }));
        drive(store->whenIdle());
        const QUuid id = store->library().projects.at(0).id;

        // What "Export…" does in the editor: commit the draft, then open the sheet at once.
        std::shared_ptr<EditorSession> session = EditorSession::create(*store, id);
        EditRecipe draft = session->draft();
        // The draft's canvas of 300 × 200 is the size the exported file and the preview must have.
        draft.canvas = PixelSize { 300, 200 };
        session->setDraft(draft);
        session->commit();
        // Dropping the session here leaves its queued commit as the only holder of the session.
        if (editorCloses)
            session.reset();
        ExportView sheet(*store, { id });
        sheet.show();

        // Both conditions are needed: an export can be ready before its preview has been read.
        waitUntil([&] { return sheet.isReady() && sheet.preview().has_value(); });
        ASSERT_EQ(store->exports().size(), 1);
        EXPECT_EQ(QImage(store->exports().constFirst()).size(), QSize(300, 200));
        EXPECT_EQ(sheet.preview()->size(), QSize(300, 200));
        EXPECT_EQ(sheet.previewPanel()->picture()->objectName(), ExportPreview::readyIdentifier());
    }
}

TEST_F(ExportViewTest, ShareHandsOverTheExportedFilesThemselves)
{
    QList<QStringList> started;
    open(photoIds({ 0, 1 }));
    // The program starter is replaced so the email program's command line is recorded instead of
    // run. It reports that the program started.
    bar().setProgramStarter([&started](const QString& program, const QStringList& arguments) {
        started << (QStringList { program } + arguments);
        return true;
    });
    waitUntilReady();
    const QStringList files = store->exports();
    bar().share();
    ShareLayer* layer = bar().shareLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->existingFiles(), files);
    // The processor's call count is read before the email send, so any new render would show up as
    // a difference.
    const qsizetype renders = processor->calls().size();
    layer->sendByEmail();
    waitUntil([&] { return !started.isEmpty(); });
    EXPECT_EQ(
        started.constFirst(), (QStringList { ShareLayer::emailProgram(), "--attach", files[0], "--attach", files[1] }));
    EXPECT_EQ(processor->calls().size(), renders) << "nothing is rendered again";
}
