// The photo card's context menu over a real store: which items it holds and what they act on,
// for a photo inside and outside the selection, and a photo deleted while the menu is open.

#include "PhotoWindowBinding.h"
#include "ProjectMenu.h"
#include "StoreTestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

QStringList titles(const QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

} // namespace

class ProjectMenuTest : public StoreTest {
protected:
    void SetUp() override
    {
        // Four photos: the second with a look of its own, the last never edited.
        stored = sampleLibrary();
        stored.projects[1] = samplePhoto("Lamp", { 0.2 });
        stored.projects << samplePhoto("Lamp shade");
        for (const PhotoProject& photo : stored.projects)
            ids << photo.id;
        openStore();
        window.update([&](PhotoWindowState& state) { state.selection = { ids[0], ids[1], ids[2] }; });
    }

    std::unique_ptr<ProjectMenu> menu(const QUuid& id)
    {
        return std::make_unique<ProjectMenu>(
            *store, window, id, [this](const QUuid& opened) { windowsOpened << opened; }, true);
    }

    QList<QUuid> ids;
    QList<QUuid> windowsOpened;
    PhotoWindowBinding window;
};

TEST_F(ProjectMenuTest, ItemsCountAndActOnTheSelectionOnlyWhenItHoldsThePhoto)
{
    struct Case {
        const char* name;
        int photo;
        QStringList titles;
        QSet<QUuid> targets;
    };
    const Case cases[] = {
        { "inside a selection of 3", 1,
            { "Open", "Open in New Window", "-", "Copy 3 Photos", "Copy Edits", "-", "Export 3 Photos…",
                "Delete 3 Photos" },
            { ids[0], ids[1], ids[2] } },
        { "outside it, never edited", 3, { "Open", "Open in New Window", "-", "Copy", "-", "Export…", "Delete" },
            { ids[3] } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const PhotoWindowState before = window.state();
        auto shown = menu(ids[test.photo]);
        EXPECT_EQ(titles(*shown), test.titles);
        EXPECT_EQ(shown->targets(), test.targets);

        item(*shown, test.titles.at(test.titles.size() - 2))->trigger();
        ASSERT_TRUE(window.state().sheet);
        EXPECT_EQ(window.state().sheet, (WindowSheet { WindowSheet::Export { test.targets } }));
        item(*shown, test.titles.last())->trigger();
        EXPECT_EQ(window.state().deleting, test.targets);
        EXPECT_EQ(window.state().selection, before.selection);

        item(*shown, "Open in New Window")->trigger();
        EXPECT_EQ(windowsOpened.takeLast(), ids[test.photo]);
        item(*shown, "Open")->trigger();
        EXPECT_EQ(window.state().path, QList<QUuid>({ ids[test.photo] }));
        window.setState(before);
    }
    EXPECT_EQ(item(*menu(ids[0]), "Copy 3 Photos")->objectName(), "corvia.menu.copy");
    // Without support for several windows the item is left out.
    ProjectMenu single(*store, window, ids[0], {}, false);
    EXPECT_FALSE(titles(single).contains("Open in New Window"));
}

TEST_F(ProjectMenuTest, PasteAppearsOnceEditsAreCopiedAndCopyEditsReadsTheClickedPhotoAlone)
{
    EXPECT_FALSE(titles(*menu(ids[1])).join(',').contains("Paste"));

    // Copy Edits of the clicked photo, although it sits in a larger selection.
    const EditRecipe clicked = store->project(ids[1])->edit.recipe;
    item(*menu(ids[1]), "Copy Edits")->trigger();
    EXPECT_EQ(store->copiedEdits(), clicked);

    auto inside = menu(ids[0]);
    EXPECT_TRUE(titles(*inside).contains("Paste Edits to 3 Photos"));
    EXPECT_TRUE(titles(*menu(ids[3])).contains("Paste Edits"));

    // Pasting acts on the targets read when the item runs.
    window.update([&](PhotoWindowState& state) { state.selection = { ids[0], ids[3] }; });
    item(*inside, "Paste Edits to 3 Photos")->trigger();
    settle();
    EXPECT_EQ(store->project(ids[3])->edit.recipe, clicked);
    EXPECT_NE(store->project(ids[2])->edit.recipe, clicked);

    // While the store is busy, pasting is not offered.
    storage->hold(GatedStorage::Call::save);
    ASSERT_TRUE(store->rename(ids[0], "Busy"));
    EXPECT_FALSE(titles(*menu(ids[0])).join(',').contains("Paste"));
    storage->release(GatedStorage::Call::save);
    settle();
}

TEST_F(ProjectMenuTest, CopyEditsOfAPhotoDeletedWhileTheMenuIsOpenDoesNothing)
{
    auto shown = menu(ids[2]);
    finish(store->deletePhotos({ ids[2] }));
    item(*shown, "Copy Edits")->trigger();
    EXPECT_FALSE(store->copiedEdits());
}
