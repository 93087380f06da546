// The Share menu and the export button over a real store: titles, help texts, when the menu is
// enabled, and the share layer handing rendered files to the e-mail program or the clipboard
// with its failures kept to itself.

#include "ExportPhotosButton.h"
#include "PhotoError.h"
#include "PhotoWindowBinding.h"
#include "ProjectMenu.h"
#include "ShareLayer.h"
#include "ShareMenu.h"
#include "StoreTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace corvia;
using namespace corvia::testing;
using Call = InMemoryPhotoLibraryStorage::Call;

namespace {

// Fixture that builds a ShareMenu over the store and captures its export callback and program
// launches instead of running a real program.
class ShareMenuTest : public StoreTest {
protected:
    void TearDown() override
    {
        // The menu is built over *store, so it is destroyed first; the processor, when there is
        // one, is released so that no held operation is left waiting before the base teardown.
        menu.reset();
        if (processor)
            processor->setHeld(false);
        StoreTest::TearDown();
    }
    // Maps library positions to photo ids; being a set, the order of the indexes given is lost,
    // which lets tests check that the menu restores library order.
    QSet<QUuid> photos(std::initializer_list<int> indexes) const
    {
        QSet<QUuid> ids;
        for (int index : indexes)
            ids.insert(store->library().projects.at(index).id);
        return ids;
    }
    void makeMenu(const QSet<QUuid>& ids, const QHash<QUuid, EditRecipe>& drafts = {})
    {
        // Each trigger of Export only increments exports; the object name given here is the prefix
        // the menu's actions are expected to extend with ".export" and ".services".
        menu = std::make_unique<ShareMenu>(
            *store, ids, drafts, [this] { ++exports; }, "corvia.batch.share");
        // Each launch is recorded as the program followed by its arguments, and startSucceeds
        // decides what the launch reports, so a missing e-mail program can be simulated.
        menu->setProgramStarter([this](const QString& program, const QStringList& arguments) {
            started << (QStringList { program } + arguments);
            return startSucceeds;
        });
    }
    // The library open with the images its photos' edits read, so that they render.
    void openRenderable()
    {
        openStore();
        for (const PhotoProject& photo : store->library().projects)
            storage->inner().putAsset(photo.edit.workingAsset, photo.name.toUtf8());
    }
    // Chooses "Share…" and returns the layer it opened.
    ShareLayer* share()
    {
        // Yields nullptr when the menu opens no layer, as when every shared photo has been
        // deleted.
        menu->servicesAction()->trigger();
        return menu->layer();
    }

    std::unique_ptr<ShareMenu> menu;
    int exports = 0;
    // One entry per attempted launch.
    QList<QStringList> started;
    bool startSucceeds = true;
};

} // namespace

TEST(ExportPhotosButtonTests, TitleCountsFromTwoPhotos)
{
    // Counts of 0 and 1 give the plain title; from 2 on the count is written in, as in "Export 31
    // Photos…".
    const std::pair<qsizetype, QString> cases[]
        = { { 0, "Export…" }, { 1, "Export…" }, { 2, "Export 2 Photos…" }, { 31, "Export 31 Photos…" } };
    for (const auto& [count, title] : cases) {
        EXPECT_EQ(ExportPhotosButton::title(count), title) << count;
        int chosen = 0;
        // Each click runs the callback once, so chosen must reach exactly 1.
        ExportPhotosButton button(count, [&] { ++chosen; });
        EXPECT_EQ(button.text(), title);
        button.click();
        EXPECT_EQ(chosen, 1);
    }
}

TEST_F(ShareMenuTest, ExportItemTitleIsTheOneTheCardMenuShows)
{
    openStore();
    PhotoWindowBinding window;
    window.update([&](PhotoWindowState& state) { state.selection = photos({ 0, 1 }); });
    // The card menu is opened on photo 0 inside a selection of both photos, so its export item
    // counts two, like the Share menu built next.
    ProjectMenu cardMenu(*store, window, *photos({ 0 }).begin(), {}, false);
    makeMenu(photos({ 0, 1 }));
    EXPECT_EQ(menu->exportAction()->text(), "Export 2 Photos…");
    QStringList cardTitles;
    for (QAction* action : cardMenu.actions())
        cardTitles << action->text();
    EXPECT_TRUE(cardTitles.contains("Export 2 Photos…")) << cardTitles.join(", ").toStdString();
    menu->exportAction()->trigger();
    EXPECT_EQ(exports, 1);
}

TEST_F(ShareMenuTest, EnabledOnlyWithPhotosLeftAndNoOperationRunning)
{
    openStore();
    const QSet<QUuid> all = photos({ 0, 1, 2 });
    struct Case {
        const char* name;
        QSet<QUuid> ids;
        bool busy;
        bool enabled;
        QString help;
    };
    // Enabling needs ids that name existing photos, while the help text follows only the number of
    // ids: no ids reads as one photo, and two unknown ids read as the selected photos although the
    // menu stays disabled.
    const Case cases[] = {
        { "one photo", photos({ 1 }), false, true, "Share or export the photo" },
        { "two photos", photos({ 0, 2 }), false, true, "Share or export the selected photos" },
        { "nothing selected", {}, false, false, "Share or export the photo" },
        { "ids of no photo", { QUuid::createUuid(), QUuid::createUuid() }, false, false,
            "Share or export the selected photos" },
        { "an operation runs", all, true, false, "Share or export the selected photos" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<OperationHandle> running;
        if (test.busy) {
            // Holding the processor keeps the import running while the menu is built, so the menu
            // sees an operation in progress.
            processor->setHeld(true);
            running = store->importPhotos({ PhotoImport::data("other", "bytes") });
            ASSERT_TRUE(running);
        }
        makeMenu(test.ids);
        EXPECT_EQ(menu->isEnabled(), test.enabled);
        EXPECT_EQ(menu->exportAction()->isEnabled(), test.enabled) << "the whole menu, Export included";
        EXPECT_EQ(menu->servicesAction()->isEnabled(), test.enabled);
        EXPECT_EQ(menu->toolTip(), test.help);
        EXPECT_EQ(menu->objectName(), "corvia.batch.share");
        EXPECT_EQ(menu->exportAction()->objectName(), "corvia.batch.share.export");
        EXPECT_EQ(menu->servicesAction()->objectName(), "corvia.batch.share.services");
        EXPECT_EQ(menu->servicesAction()->text(), "Share…");
        if (running) {
            processor->setHeld(false);
            // The same menu is checked again after the operation finishes and settles; it is not
            // rebuilt, so it must track the store's state itself.
            drive(running->finished());
            settle();
            EXPECT_TRUE(menu->isEnabled()) << "enabled again once the operation ends";
        }
    }
}

TEST_F(ShareMenuTest, PhotosDeletedAfterwardsDisableTheMenu)
{
    openStore();
    makeMenu(photos({ 0 }));
    ASSERT_TRUE(menu->isEnabled());
    // The menu was enabled when built; deleting its only photo afterwards must disable it.
    finish(store->deletePhotos(photos({ 0 })));
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(share(), nullptr) << "nothing to share opens no layer";
}

TEST_F(ShareMenuTest, EmailAttachesEveryRenderedFileInLibraryOrder)
{
    openRenderable();
    // Chair at index 2 is given before Mug at index 0, yet the layer lists Mug first, following
    // library order.
    makeMenu(photos({ 2, 0 }));
    ShareLayer* layer = share();
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->photos().size(), 2);
    EXPECT_EQ(layer->photos()[0].name, "Mug");
    EXPECT_EQ(layer->photos()[1].name, "Chair");
    EXPECT_EQ(storage->inner().callCount(Call::exportPhotos), 0) << "nothing rendered before a way is chosen";

    QPointer<ShareLayer> open(layer);
    layer->sendByEmail();
    waitUntil([&] { return !started.isEmpty(); });
    ASSERT_EQ(started.size(), 1);
    const QStringList arguments = started.first();
    // xdg-email followed by one "--attach" and file pair per photo: 1 + 2 × 2 = 5 arguments.
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments[0], "xdg-email");
    EXPECT_EQ(arguments[1], "--attach");
    EXPECT_EQ(arguments[3], "--attach");
    EXPECT_TRUE(arguments[2].endsWith("Mug.png")) << arguments[2].toStdString();
    EXPECT_TRUE(arguments[4].endsWith("Chair.png")) << arguments[4].toStdString();
    EXPECT_TRUE(QFile::exists(arguments[2]));
    // The layer closes itself after a successful send, so the QPointer becomes null.
    waitUntil([&] { return !open; });
}

TEST_F(ShareMenuTest, FailuresStayInTheLayer)
{
    struct Case {
        const char* name;
        bool renderFails;
        bool startFails;
        QString failure;
        bool started;
    };
    const Case cases[] = {
        { "the file cannot be written", true, false, "export went wrong", false },
        { "no e-mail program", false, true, ShareLayer::startFailure(), true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openRenderable();
        started.clear();
        startSucceeds = !test.startFails;
        if (test.renderFails)
            storage->inner().failNext(
                Call::exportPhotos, std::make_exception_ptr(PhotoError::processing("export went wrong")));
        makeMenu(photos({ 0 }));
        ShareLayer* layer = share();
        ASSERT_TRUE(layer);
        layer->sendByEmail();
        waitUntil([&] { return layer->failure().has_value(); });
        EXPECT_TRUE(layer->failure()->contains(test.failure)) << layer->failure()->toStdString();
        EXPECT_EQ(!started.isEmpty(), test.started);
        EXPECT_TRUE(layer->isVisible()) << "the layer stays to show it";
        EXPECT_TRUE(layer->emailButton()->isEnabled()) << "another try is possible";
        EXPECT_EQ(store->errorMessage(), std::nullopt) << "the store's message is not touched";
        EXPECT_EQ(store->notice(), std::nullopt);
        // Tears down by hand so that each case starts from a fresh menu and an unheld processor,
        // before openRenderable opens the store again.
        TearDown();
    }
}

TEST_F(ShareMenuTest, CopyPutsTheRenderedFilesOnTheClipboard)
{
    openRenderable();
    // Cleared so that the URLs found afterwards can only come from this copy.
    QGuiApplication::clipboard()->clear();
    makeMenu(photos({ 0, 1 }));
    ShareLayer* layer = share();
    ASSERT_TRUE(layer);
    QPointer<ShareLayer> open(layer);
    layer->copyToClipboard();
    waitUntil([&] { return !open; });
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls[0].toLocalFile().endsWith("Mug.png"));
    EXPECT_TRUE(QFile::exists(urls[1].toLocalFile()));
    // Copying leaves the library at its three photos.
    EXPECT_EQ(store->library().projects.size(), 3);
}

TEST_F(ShareMenuTest, ADraftIsSharedWhileTheLibraryKeepsTheSavedRecipe)
{
    openRenderable();
    const QUuid edited = *photos({ 0 }).begin();
    const EditRecipe saved = store->project(edited)->edit.recipe;
    EditRecipe draft = saved;
    draft.exposure = -0.75;
    // A draft of a photo outside the shared ones is ignored.
    makeMenu({ edited }, { { edited, draft }, { *photos({ 1 }).begin(), draft } });
    ShareLayer* layer = share();
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->photos().size(), 1);
    EXPECT_EQ(layer->photos()[0].edit.recipe, draft);
    QPointer<ShareLayer> open(layer);
    layer->sendByEmail();
    waitUntil([&] { return !open; });
    // The draft was rendered for sharing, yet the saved recipe is unchanged and storage saw no
    // save call.
    EXPECT_EQ(store->project(edited)->edit.recipe, saved);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0) << "sharing saves nothing";
}
