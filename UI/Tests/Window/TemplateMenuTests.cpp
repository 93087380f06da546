// The template menu and the drop on a template, over a real store: titles, what a busy store
// leaves in each presentation, and what a drop edits, imports or leaves staged.

#include "ImportReceived.h"
#include "PhotoWindowBinding.h"
#include "ReceivedPhotos.h"
#include "StoreTestSupport.h"
#include "TemplateDropTarget.h"
#include "TemplateMenu.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;
using Call = InMemoryPhotoLibraryStorage::Call;

namespace {

// The items as the menu shows them: hidden ones left out, a divider as "-", a disabled item in
// brackets.
QStringList shown(const QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions()) {
        // A context menu leaves unavailable items out rather than disabling them, so skipping
        // hidden actions lets one list compare both presentations item by item.
        if (!action->isVisible())
            continue;
        if (action->isSeparator())
            list << QStringLiteral("-");
        else
            list << (action->isEnabled() ? action->text() : "[" + action->text() + "]");
    }
    return list;
}

} // namespace

// Each test starts from the sample library, with its first template changed, opened in a real
// store whose storage can hold saves.
class TemplateMenuTest : public StoreTest {
protected:
    void SetUp() override
    {
        stored = sampleLibrary();
        // The template sets a look none of the photos has (and needs no cut-out).
        stored.templates[0].recipe.exposure = -0.25;
        stored.templates[0].recipe.caption = "Sale";
        // ids keeps the library's project order, so ids[0] to ids[2] name the three sample photos
        // that tests select and check by index.
        for (const PhotoProject& photo : stored.projects)
            ids << photo.id;
        openStore();
    }
    const PhotoTemplate& photoTemplate() const { return stored.templates[0]; }
    // The menu is built for the current window state and refreshed at once, so its items match the
    // store and selection at that moment; a menu kept across a change needs refresh() again.
    std::unique_ptr<TemplateMenu> menu(MenuPresentation presentation)
    {
        auto made = std::make_unique<TemplateMenu>(*store, window, photoTemplate(), presentation);
        made->refresh();
        return made;
    }
    // One dropped file, staged in the inbox.
    ReceivedPhotos stageFile()
    {
        // The file is written into the temporary directory and then handed to Inbox::keep, which
        // stages it; tests later check whether the path in files still exists.
        const QString source = sources.filePath("dropped.png");
        QFile out(source);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png bytes");
        out.close();
        return ReceivedPhotos { ReceivedPhotos::Inbox::keep({ source }) };
    }
    // Holds the store in a running operation until release().
    void hold()
    {
        // Saves are held before the rename, so the rename's save starts and stays blocked, keeping
        // the store busy.
        storage->hold(Call::save);
        ASSERT_TRUE(store->renameTemplate(photoTemplate().id, "Held"));
        // The rename returns before its save reaches storage, so the test waits until exactly one
        // save is held before checking that the store is busy.
        waitUntil([&] { return storage->heldCount(Call::save) == 1; });
        ASSERT_TRUE(store->isBusy());
    }
    void release()
    {
        // settle() lets the released save finish, so later checks see the store idle.
        storage->release(Call::save);
        settle();
    }

    QList<QUuid> ids;
    // Holds the selection and sheet state that the menu reads and that its actions write.
    PhotoWindowBinding window;
    QTemporaryDir sources;
};

// Zero uses the plural with no number, one uses the singular with no number, and larger counts
// show the number: for example, 3 gives "Apply to 3 Selected Photos".
TEST(TemplateMenuTitleTest, ApplyTitleCountsTheSelectedPhotos)
{
    const struct {
        qsizetype count;
        QString title;
    } cases[] = {
        { 0, "Apply to Selected Photos" },
        { 1, "Apply to Selected Photo" },
        { 3, "Apply to 3 Selected Photos" },
        { 1200, "Apply to 1200 Selected Photos" },
    };
    // The count is streamed into the failure message so a mismatch names its case.
    for (const auto& test : cases)
        EXPECT_EQ(TemplateMenu::applyTitle(test.count), test.title) << test.count;
}

TEST_F(TemplateMenuTest, AnUnavailableItemIsLeftOutOfTheContextMenuAndDisabledInThePullDown)
{
    // Nothing selected: only applying is unavailable.
    EXPECT_EQ(shown(*menu(MenuPresentation::contextMenu)),
        QStringList({ "Use for New Photos", "Rename…", "-", "Delete Template" }));
    EXPECT_EQ(shown(*menu(MenuPresentation::pullDown)),
        QStringList({ "[Apply to Selected Photos]", "Use for New Photos", "Rename…", "-", "Delete Template" }));

    // With three photos selected, applying becomes available and its title carries the count.
    window.update([&](PhotoWindowState& state) { state.selection = { ids[0], ids[1], ids[2] }; });
    EXPECT_EQ(shown(*menu(MenuPresentation::contextMenu)).first(), "Apply to 3 Selected Photos");

    // While the store is busy, only Rename… stays available: the context menu keeps just it and
    // the divider, and the pull-down disables the other three items.
    hold();
    EXPECT_EQ(shown(*menu(MenuPresentation::contextMenu)), QStringList({ "Rename…", "-" }));
    EXPECT_EQ(shown(*menu(MenuPresentation::pullDown)),
        QStringList({ "[Apply to 3 Selected Photos]", "[Use for New Photos]", "Rename…", "-", "[Delete Template]" }));
    release();
}

TEST_F(TemplateMenuTest, ItemsActOnTheTemplate)
{
    auto pullDown = menu(MenuPresentation::pullDown);
    // The name carries the template id in upper case, without braces.
    EXPECT_EQ(pullDown->deleteAction()->objectName(),
        "corvia.template.delete." + photoTemplate().id.toString(QUuid::WithoutBraces).toUpper());

    // Rename only opens a sheet on the window for this template, so no settle() is needed before
    // checking.
    pullDown->renameAction()->trigger();
    EXPECT_EQ(window.state().sheet, (WindowSheet { WindowSheet::RenameTemplate { photoTemplate().id } }));

    // Used for new photos, then the same item stops it.
    pullDown->newPhotosAction()->trigger();
    settle();
    EXPECT_EQ(store->library().settings.newPhotoTemplate, photoTemplate().id);
    // refresh() is called before reading the text, so the text reflects the new setting.
    pullDown->refresh();
    EXPECT_EQ(pullDown->newPhotosAction()->text(), "Stop Using for New Photos");
    pullDown->newPhotosAction()->trigger();
    settle();
    EXPECT_EQ(store->library().settings.newPhotoTemplate, std::nullopt);

    // Only ids[1] is selected, so only it changes; ids[0] keeps a different recipe because no
    // sample photo has the template's look.
    window.update([&](PhotoWindowState& state) { state.selection = { ids[1] }; });
    pullDown->refresh();
    pullDown->applyAction()->trigger();
    settle();
    EXPECT_EQ(store->project(ids[1])->edit.recipe, photoTemplate().recipe);
    EXPECT_NE(store->project(ids[0])->edit.recipe, photoTemplate().recipe);

    // Deleting the template for new photos clears that setting too.
    pullDown->newPhotosAction()->trigger();
    settle();
    pullDown->deleteAction()->trigger();
    settle();
    EXPECT_FALSE(store->photoTemplate(photoTemplate().id));
    EXPECT_EQ(store->library().settings.newPhotoTemplate, std::nullopt);
}

TEST_F(TemplateMenuTest, ADropOfLibraryPhotosEditsThemOnceAndLeavesFilesInTheSameDropStaged)
{
    const ReceivedPhotos file = stageFile();
    // The save count and the undo depth of ids[0] are taken first, to show that the whole drop
    // costs one save and one undo step.
    const int saves = storage->inner().callCount(Call::save);
    const qsizetype history = store->project(ids[0])->undoHistory.size();

    // ids[0] appears twice and a file is mixed in; the photo is still edited once, and the file is
    // neither imported nor removed.
    const QList<TemplateDrop> items { PhotoReference { ids[0] }, file, PhotoReference { ids[2] },
        PhotoReference { ids[0] } };
    // The drop returns true once it is accepted; the edits are checked only after settle().
    EXPECT_TRUE(dropOnTemplate(items, photoTemplate(), *store, window));
    settle();

    EXPECT_EQ(storage->inner().callCount(Call::save), saves + 1);
    // Still three projects, so the staged file was not imported.
    EXPECT_EQ(store->library().projects.size(), 3);
    EXPECT_EQ(store->project(ids[0])->edit.recipe, photoTemplate().recipe);
    EXPECT_EQ(store->project(ids[0])->undoHistory.size(), history + 1);
    EXPECT_EQ(store->project(ids[2])->edit.recipe, photoTemplate().recipe);
    EXPECT_NE(store->project(ids[1])->edit.recipe, photoTemplate().recipe);
    EXPECT_TRUE(QFile::exists(file.files.first()));
    // The test discards the staged file itself, since the drop left it in the inbox.
    ReceivedPhotos::Inbox::discard(file.files);
}

TEST_F(TemplateMenuTest, FilesAloneAreImportedWithTheTemplate)
{
    const ReceivedPhotos file = stageFile();
    EXPECT_TRUE(dropOnTemplate({ file }, photoTemplate(), *store, window));
    settle();
    // A fourth project means the file was imported; it comes first in the library, takes the
    // template's recipe and becomes the only selection.
    ASSERT_EQ(store->library().projects.size(), 4);
    const PhotoProject& added = store->library().projects.first();
    EXPECT_EQ(added.edit.recipe, photoTemplate().recipe);
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ added.id }));
    // Importing used up the staged file, so its path no longer exists.
    EXPECT_FALSE(QFile::exists(file.files.first()));
}

TEST_F(TemplateMenuTest, ABusyStoreRefusesTheDropAndChangesNothing)
{
    hold();
    // While the save is held, a drop of photos and a drop of files are both refused.
    EXPECT_FALSE(dropOnTemplate({ PhotoReference { ids[1] } }, photoTemplate(), *store, window));
    const ReceivedPhotos file = stageFile();
    EXPECT_FALSE(dropOnTemplate({ file }, photoTemplate(), *store, window));
    release();
    // After the release, ids[1] still lacks the template's recipe and no photo was added.
    EXPECT_NE(store->project(ids[1])->edit.recipe, photoTemplate().recipe);
    EXPECT_EQ(store->library().projects.size(), 3);
    // Nothing dropped is no drop.
    EXPECT_FALSE(dropOnTemplate({}, photoTemplate(), *store, window));
}
