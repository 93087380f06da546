// The empty-library page over a real store and scripted Documents access: what it shows before
// the library is open, after a refusal, while busy and once open; its layout in a narrow window;
// and what its buttons and the sample import do.

#include "DocumentsAccessNote.h"
#include "EmptyLibrary.h"
#include "PermissionNotice.h"
#include "PhotoWindowBinding.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;

namespace {

// Resolves at once with two in-memory imports, so a sample import needs no waiting on the loader
// and adds exactly two projects.
QFuture<QList<PhotoImport>> twoSamples()
{
    return QtFuture::makeReadyFuture(
        QList<PhotoImport> { PhotoImport::data("sneaker", "Sneaker"), PhotoImport::data("mug", "Mug") });
}

QFuture<QList<PhotoImport>> missingSample()
{
    // Fails the way the application's loader does: the error is kept as thrown.
    QPromise<QList<PhotoImport>> promise;
    QFuture<QList<PhotoImport>> future = promise.future();
    // The future is started before the exception is set and finished after it, so it ends failed
    // and carries the error, whose message the samples test expects in the store's error message.
    promise.start();
    promise.setException(std::make_exception_ptr(std::runtime_error("The sample photo “Mug” is missing.")));
    promise.finish();
    return future;
}

} // namespace

// Pages are built over the fixture's store and report picker choices into the window binding,
// whose state the tests read as choosingFiles and choosingPhotos.
class EmptyLibraryTest : public StoreTest {
protected:
    // The page is sized 600 by 500 and shown because isVisible stays false for a widget never
    // shown, and the visibility checks below rely on it.
    std::unique_ptr<EmptyLibrary> makePage(SamplePhotoLoader samples = twoSamples)
    {
        auto page = std::make_unique<EmptyLibrary>(*store, window, std::move(samples));
        page->resize(600, 500);
        page->show();
        return page;
    }

    PhotoWindowBinding window;
};

TEST_F(EmptyLibraryTest, EachAccessStateShowsItsVariant)
{
    // Each row gives one Documents access state and what the page should show under it; a
    // non-empty headerNote names the note's label, an empty one means no note.
    struct Case {
        const char* name;
        PermissionState documents;
        bool open; // the library opens (granted access, empty library)
        bool busy; // the store is busy with an operation
        bool importing;
        bool longSubtitle;
        const char* headerNote; // identifier of the note under the subtitle, or ""
        bool refused;
        bool actionsEnabled;
    };
    const Case cases[] = {
        { "not determined", PermissionState::notDetermined, false, false, false, true, "corvia.library.documents-note",
            false, true },
        { "refused", PermissionState::denied, false, false, false, false, "", true, false },
        { "needs a relaunch", PermissionState::needsRelaunch, false, false, false, false, "", true, false },
        { "open and empty", PermissionState::granted, true, false, false, true, "", false, true },
        { "busy", PermissionState::granted, true, true, false, true, "", false, false },
        { "importing from the picker", PermissionState::notDetermined, false, false, true, true,
            "corvia.library.documents-note", false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty stored library and a store made with its own access
        // state, so no case sees an earlier one's store.
        stored = PhotoLibrary {};
        makeStore(test.documents);
        drive(store->load());
        ASSERT_EQ(store->isReady(), test.open);
        auto page = makePage();
        if (test.busy) {
            // Holding the processor keeps the import running, so the store stays busy while the
            // page is checked.
            processor->setHeld(true);
            ASSERT_TRUE(store->importPhotos({ PhotoImport::data("a", "A") }));
        }
        page->setImporting(test.importing);

        EXPECT_EQ(page->subtitleLabel()->text(),
            test.longSubtitle ? EmptyLibrary::subtitle() : EmptyLibrary::shortSubtitle());
        const bool noteShown = page->headerNote()->isVisible();
        // A note is expected only when the row names an identifier.
        EXPECT_EQ(noteShown, *test.headerNote != 0);
        if (noteShown) {
            EXPECT_EQ(page->headerNote()->notice()->textLabel()->objectName(), test.headerNote);
        }
        EXPECT_EQ(page->refusedPart()->isVisible(), test.refused);
        EXPECT_EQ(page->actions()->isVisible(), !test.refused);
        if (test.refused) {
            auto* refusedNote = page->refusedPart()->findChild<QLabel*>("corvia.library.documents-refused");
            ASSERT_NE(refusedNote, nullptr);
            EXPECT_TRUE(refusedNote->isVisible());
            EXPECT_TRUE(page->settingsButton()->isEnabled());
            EXPECT_EQ(page->settingsButton()->objectName(), "corvia.library.documents-settings");
        } else {
            // Outside the refused cases the three import buttons share one enabled state, off
            // while the store is busy or the page is importing.
            for (QAbstractButton* button : { page->photosButton(), page->filesButton(), page->samplesButton() })
                EXPECT_EQ(button->isEnabled(), test.actionsEnabled) << button->objectName().toStdString();
        }

        // The page goes before TearDown so it never outlives the store it watches, and the
        // processor is released so a held import can end.
        page.reset();
        processor->setHeld(false);
        TearDown();
    }
}

TEST_F(EmptyLibraryTest, TheImportButtonsStackWhenTheRowDoesNotFit)
{
    openStore();
    auto page = makePage();
    struct Case {
        int width;
        bool row;
    };
    // Going 600, 260 and back to 600 checks that the buttons return to a row after stacking, not
    // only that the first layout is right.
    for (const Case test : { Case { 600, true }, Case { 260, false }, Case { 600, true } }) {
        page->resize(test.width, 500);
        // Lets the layout apply the resize before the geometry is read.
        QCoreApplication::processEvents();
        const QRect photos = page->photosButton()->geometry();
        const QRect files = page->filesButton()->geometry();
        if (test.row) {
            EXPECT_GT(files.left(), photos.right()) << test.width;
            EXPECT_EQ(files.center().y(), photos.center().y()) << test.width;
        } else {
            // Stacked, the files button sits at least 12 pixels below the photos button and
            // aligned with its left edge.
            EXPECT_GE(files.top(), photos.bottom() + 12) << test.width;
            EXPECT_EQ(files.left(), photos.left()) << test.width;
        }
        // Both buttons are whole inside the page, and the sample link is below them.
        EXPECT_LE(page->filesButton()->mapTo(page.get(), QPoint(files.width(), 0)).x(), test.width);
        EXPECT_GT(page->samplesButton()->mapTo(page.get(), QPoint()).y(),
            page->filesButton()->mapTo(page.get(), QPoint(0, files.height())).y());
    }
}

TEST_F(EmptyLibraryTest, TheButtonsOpenTheLibraryFirstAndActOnlyWhenItOpened)
{
    struct Case {
        const char* name;
        PermissionState answer;
        bool opens;
    };
    for (const Case test : { Case { "granted at the prompt", PermissionState::granted, true },
             Case { "refused at the prompt", PermissionState::denied, false } }) {
        SCOPED_TRACE(test.name);
        stored = PhotoLibrary {};
        // The second state is the answer the Documents prompt gives when asked.
        makeStore(PermissionState::notDetermined, test.answer);
        drive(store->load());
        // Clearing the window state means a choosingFiles afterwards can only come from this
        // click.
        window.setState({});
        auto page = makePage();
        page->filesButton()->click();
        // Waits for either outcome of the prompt, so the granted and the refused case end the same
        // wait.
        waitUntil([&] { return store->isReady() || store->isDocumentsRefused(); });
        settle();
        EXPECT_EQ(store->isReady(), test.opens);
        EXPECT_EQ(window.state().choosingFiles, test.opens);
        EXPECT_FALSE(window.state().choosingPhotos);
        // Refused: the page now offers the settings instead.
        EXPECT_EQ(page->refusedPart()->isVisible(), !test.opens);
        page.reset();
        TearDown();
    }
}

TEST_F(EmptyLibraryTest, TheSamplesImportThroughTheStoreAndAMissingOneIsReported)
{
    stored = PhotoLibrary {};
    openStore();
    // The failing loader's error reaches the store as thrown, and nothing is imported.
    auto failing = makePage(missingSample);
    failing->samplesButton()->click();
    waitUntil([&] { return store->errorMessage().has_value(); });
    EXPECT_EQ(store->errorMessage(), QString("The sample photo “Mug” is missing."));
    EXPECT_TRUE(store->library().projects.isEmpty());
    failing.reset();

    // Cleared so the last check shows that the second import set no error.
    store->setErrorMessage(std::nullopt);
    auto page = makePage();
    page->photosButton()->click();
    // In an open store the photos button sets choosingPhotos with no wait.
    EXPECT_TRUE(window.state().choosingPhotos);
    page->samplesButton()->click();
    // Two samples from the default loader give two projects in the empty library.
    waitUntil([&] { return store->library().projects.size() == 2; });
    settle();
    EXPECT_FALSE(store->errorMessage());
}
