// Drops and paste: when received photos are imported, deferred or refused, what the window and
// the store show, and that the staged copies in the inbox never outlive their use.

#include "ImportReceived.h"
#include "PhotoError.h"
#include "PhotoWindowBinding.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;
using Call = InMemoryPhotoLibraryStorage::Call;

namespace {

const QString busyNotice = "Finish the current task, then drop the photos again.";
const QString refusedNotice = "To add photos, give your user account access to Documents › Corvia in the file manager.";

// stage writes two source files and keeps copies of them in the inbox. It records the copies'
// paths in staged, which anyStagedLeft then checks.
class ImportReceivedTest : public StoreTest {
protected:
    // Two dropped photos staged in the inbox, in two groups.
    QList<ReceivedPhotos> stage()
    {
        QStringList sources;
        for (const char* name : { "mug.png", "vase.png" }) {
            sources << source.filePath(name);
            Platform::testing::writeFile(sources.last(), QByteArray("bytes of ") + name);
        }
        staged = ReceivedPhotos::Inbox::keep(sources);
        // Each copy goes into its own group. The tests take staged[0] as the mug's copy and
        // staged[1] as the vase's.
        return { ReceivedPhotos { { staged[0] } }, ReceivedPhotos { { staged[1] } } };
    }
    bool anyStagedLeft() const
    {
        return std::any_of(staged.begin(), staged.end(), [](const QString& file) { return QFile::exists(file); });
    }
    // Imports are expected at the front of the project list, so the newest projects are the first
    // count entries.
    QSet<QUuid> newest(int count) const
    {
        QSet<QUuid> ids;
        for (int index = 0; index < count; ++index)
            ids.insert(store->library().projects[index].id);
        return ids;
    }

    QTemporaryDir source;
    QStringList staged;
    PhotoWindowBinding window;
};

TEST_F(ImportReceivedTest, ImportsDefersOrRefusesByTheStoreState)
{
    enum class Setup { readyIdle, readyBusy, undecided, refusedWhenAsked, refused, failsToOpen };
    struct Case {
        const char* name;
        Setup setup;
        bool result;
        std::optional<QString> notice;
        bool imported;
        bool opensTheLibrary;
    };
    // result is what importReceived returns, and notice is what the store shows. imported means
    // both photos were added, and opensTheLibrary means permission was requested.
    const Case cases[] = {
        { "ready and idle", Setup::readyIdle, true, std::nullopt, true, false },
        { "ready and busy", Setup::readyBusy, false, busyNotice, false, false },
        { "undecided, then granted", Setup::undecided, true, std::nullopt, true, true },
        { "undecided, then refused", Setup::refusedWhenAsked, true, std::nullopt, false, true },
        { "refused", Setup::refused, false, refusedNotice, false, false },
        { "undecided, then the library fails to open", Setup::failsToOpen, true, std::nullopt, false, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        switch (test.setup) {
        case Setup::readyIdle:
        case Setup::readyBusy:
            openStore();
            break;
        case Setup::undecided:
            // The store starts undecided and grants access when asked. The drop is what triggers
            // the request.
            makeStore(PermissionState::notDetermined, PermissionState::granted);
            drive(store->load());
            break;
        case Setup::refusedWhenAsked:
            makeStore(PermissionState::notDetermined, PermissionState::denied);
            drive(store->load());
            break;
        case Setup::failsToOpen:
            makeStore(PermissionState::notDetermined, PermissionState::granted);
            drive(store->load());
            // The first load has already run, so only the next load, the one the drop starts,
            // fails as an unsupported library.
            storage->inner().failNext(Call::load, std::make_exception_ptr(PhotoError::unsupportedLibrary()));
            break;
        case Setup::refused:
            makeStore(PermissionState::denied);
            drive(store->load());
            break;
        }
        std::optional<OperationHandle> running;
        if (test.setup == Setup::readyBusy) {
            // Holding the processor keeps this import running, so the store is busy when the drop
            // arrives.
            processor->setHeld(true);
            running = store->importPhotos({ PhotoImport::data("other", "bytes") });
            ASSERT_TRUE(running);
        }
        // What the library holds once open, before the drop.
        const qsizetype before = stored.projects.size();
        // The window field is shared across cases, so its state is reset before each drop.
        window.setState({});

        EXPECT_EQ(importReceived(stage(), *store, window), test.result);
        EXPECT_EQ(store->notice(), test.notice);
        if (running) {
            processor->setHeld(false);
            drive(running->finished());
        }
        settle();
        // The staged copies must disappear in every case, including refused and deferred drops.
        waitUntil([&] { return !anyStagedLeft(); });

        EXPECT_EQ(!permissions->requests().empty(), test.opensTheLibrary);
        // A library that stayed closed holds nothing.
        const qsizetype added = store->isReady() ? store->library().projects.size() - before - (running ? 1 : 0) : 0;
        EXPECT_EQ(added, test.imported ? 2 : 0);
        if (test.imported) {
            EXPECT_EQ(window.state().selection, newest(2));
            EXPECT_EQ(store->library().projects[0].name, "mug");
            EXPECT_EQ(store->library().projects[1].name, "vase");
        } else {
            EXPECT_TRUE(window.state().selection.isEmpty());
        }
        if (test.setup == Setup::failsToOpen) {
            EXPECT_TRUE(store->errorMessage());
        }
        // Called by hand so that each case starts from a fresh store. Google Test still calls
        // TearDown once more after the loop ends.
        TearDown();
    }
}

TEST_F(ImportReceivedTest, KeepsTheStagedCopiesUntilTheImportEnds)
{
    openStore();
    processor->setHeld(true);
    ASSERT_TRUE(importReceived(stage(), *store, window));
    // Progress shows "Importing" once the held import is underway, which is while it still needs
    // the copies.
    waitUntil([&] { return store->progress().startsWith("Importing"); });
    EXPECT_TRUE(anyStagedLeft()) << "the import still reads them";
    processor->setHeld(false);
    settle();
    waitUntil([&] { return !anyStagedLeft(); });
}

TEST_F(ImportReceivedTest, AStagedCopyGoneBeforeTheImportIsLeftOut)
{
    openStore();
    const QList<ReceivedPhotos> received = stage();
    // Only the mug's copy is removed. The vase is still imported, and the notice names the mug.
    QFile::remove(staged[0]);
    ASSERT_TRUE(importReceived(received, *store, window));
    settle();
    ASSERT_EQ(store->library().projects.size(), stored.projects.size() + 1);
    EXPECT_EQ(store->library().projects[0].name, "vase");
    EXPECT_EQ(window.state().selection, newest(1));
    ASSERT_TRUE(store->notice());
    EXPECT_TRUE(store->notice()->contains("mug")) << store->notice()->toStdString();
    waitUntil([&] { return !anyStagedLeft(); });
}

TEST_F(ImportReceivedTest, NothingReceivedIsNoDropAndShowsNothing)
{
    openStore();
    EXPECT_FALSE(importReceived({}, *store, window));
    // Groups that hold no files count the same as no groups at all.
    EXPECT_FALSE(importReceived({ ReceivedPhotos {}, ReceivedPhotos {} }, *store, window));
    EXPECT_FALSE(store->notice());
    EXPECT_FALSE(store->isBusy());
}

TEST_F(ImportReceivedTest, ADropOnATemplateKeepsTheSection)
{
    openStore();
    const QUuid templateId = store->library().templates[0].id;
    window.update([&](PhotoWindowState& s) { s.section = LibrarySection::templatePage(templateId); });
    const PhotoWindowState before = window.state();
    // The template id is passed as the drop target, and the test expects the window's section to
    // stay the same.
    ASSERT_TRUE(importReceived(stage(), *store, window, templateId));
    settle();
    EXPECT_EQ(window.state().section, before.section);
    EXPECT_EQ(window.state().selection, newest(2));
}

TEST_F(ImportReceivedTest, PasteImportsTheClipboardsImageOrSaysThereIsNothing)
{
    openStore();
    QGuiApplication::clipboard()->clear();
    pastePhotos(*store, window);
    waitUntil([&] { return store->notice().has_value(); });
    EXPECT_EQ(store->notice(), nothingToPasteNotice());
    EXPECT_EQ(store->library().projects.size(), stored.projects.size());

    // Text is no photo.
    QGuiApplication::clipboard()->setText("Blue mug, 350 ml");
    pastePhotos(*store, window);
    waitUntil([&] { return store->notice().has_value(); });
    EXPECT_EQ(store->notice(), nothingToPasteNotice());

    // The notice is cleared so the earlier empty-clipboard notice does not linger while the image
    // is pasted.
    store->setNotice(std::nullopt);
    auto* data = new QMimeData;
    // The bytes are not a real PNG, yet the paste is still imported under the name "Pasted Photo".
    data->setData("image/png", "png bytes");
    QGuiApplication::clipboard()->setMimeData(data);
    pastePhotos(*store, window);
    // The paste imports asynchronously, so the test waits for the project count to grow by one.
    waitUntil([&] { return store->library().projects.size() == stored.projects.size() + 1; });
    settle();
    EXPECT_EQ(store->library().projects[0].name, "Pasted Photo");
    EXPECT_EQ(window.state().selection, newest(1));
}

} // namespace
