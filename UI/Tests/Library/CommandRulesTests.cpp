// The command rules over a real store, and how an unavailable command shows in real menus.

#include "CommandRules.h"
#include "MenuCommandAvailability.h"
#include "StoreTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

class CommandRulesTest : public StoreTest {
protected:
    // The sample library (three edited photos and the template "White") with a fresh photo
    // first, as an import leaves it.
    void open()
    {
        stored.projects.prepend(samplePhoto(QStringLiteral("Fresh")));
        openStore();
        fresh = stored.projects[0].id;
        edited = stored.projects[1].id;
        other = stored.projects[2].id;
        white = stored.templates[0].id;
    }
    std::optional<QUuid> newPhotoTemplate() const { return store->library().settings.newPhotoTemplate; }

    QUuid fresh;
    QUuid edited;
    QUuid other;
    QUuid white;
    const QUuid unknown = QUuid::createUuid();
};

} // namespace

TEST_F(CommandRulesTest, PredicatesOfAnOpenIdleStore)
{
    open();
    const QUuid deleted = stored.projects[3].id;
    finish(store->deletePhotos({ deleted }));
    const struct {
        const char* name;
        bool answer;
        bool expected;
    } before[] = {
        { "copy from one edited photo", canCopyEdits(*store, { edited }), true },
        { "copy from a fresh photo", canCopyEdits(*store, { fresh }), false },
        { "copy from two edited photos", canCopyEdits(*store, { edited, other }), false },
        { "copy from nothing", canCopyEdits(*store, {}), false },
        { "copy from a deleted photo", canCopyEdits(*store, { deleted }), false },
        { "paste with nothing copied", canPasteEdits(*store, { edited }), false },
        { "apply a template", canApply(*store, white, { edited, fresh }), true },
        { "apply a template to nothing", canApply(*store, white, {}), false },
        { "apply an unknown template", canApply(*store, unknown, { edited }), false },
        { "change a template", canChangeTemplate(*store, white), true },
        { "change an unknown template", canChangeTemplate(*store, unknown), false },
        { "no template for new photos", usesForNewPhotos(*store, white), false },
        { "no template for new photos, unknown one", usesForNewPhotos(*store, unknown), false },
    };
    for (const auto& test : before) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.answer, test.expected);
    }

    store->setCopiedEdits(store->project(edited)->edit.recipe);
    EXPECT_TRUE(canPasteEdits(*store, { edited, fresh }));
    EXPECT_FALSE(canPasteEdits(*store, {}));
    // The photos are not looked up: deleted ones still answer true.
    EXPECT_TRUE(canPasteEdits(*store, { deleted }));

    finish(store->deleteTemplate(white));
    EXPECT_FALSE(canApply(*store, white, { edited }));
    EXPECT_FALSE(canChangeTemplate(*store, white));
}

TEST_F(CommandRulesTest, ABusyOrClosedStoreRunsNothing)
{
    // Not open yet.
    stored.settings.newPhotoTemplate = stored.templates[0].id;
    makeStore();
    const QUuid white = stored.templates[0].id;
    const QUuid photo = stored.projects[0].id;
    store->setCopiedEdits(EditRecipe());
    EXPECT_FALSE(canPasteEdits(*store, { photo }));
    EXPECT_FALSE(canApply(*store, white, { photo }));
    EXPECT_FALSE(canChangeTemplate(*store, white));
    EXPECT_FALSE(toggleNewPhotos(*store, white));

    // Open, and busy with a rename whose save is held.
    drive(store->load());
    ASSERT_TRUE(canPasteEdits(*store, { photo }));
    storage->hold(Call::save);
    const auto renaming = store->rename(photo, QStringLiteral("Bowl"));
    ASSERT_TRUE(renaming);
    EXPECT_FALSE(canPasteEdits(*store, { photo }));
    EXPECT_FALSE(canApply(*store, white, { photo }));
    EXPECT_FALSE(canChangeTemplate(*store, white));
    // Copying reads the library only, which a running operation leaves readable.
    EXPECT_TRUE(canCopyEdits(*store, { photo }));
    EXPECT_FALSE(toggleNewPhotos(*store, white));
    storage->release(Call::save);
    finish(renaming);
    EXPECT_EQ(storage->inner().callCount(Call::save), 1);
    EXPECT_EQ(store->library().settings.newPhotoTemplate, white);
}

TEST_F(CommandRulesTest, CopyingBecomesAvailableOnceAFreshPhotoIsCutOut)
{
    open();
    storage->inner().putAsset(store->project(fresh)->edit.workingAsset, "W");
    EXPECT_FALSE(canCopyEdits(*store, { fresh }));
    finish(store->removeBackground(fresh));
    EXPECT_TRUE(canCopyEdits(*store, { fresh }));
}

TEST_F(CommandRulesTest, ToggleNewPhotosSetsClearsAndReplaces)
{
    open();
    finish(store->saveTemplate(QStringLiteral("Studio"), EditRecipe()));
    const QUuid studio = store->library().templates.last().id;

    finish(toggleNewPhotos(*store, white));
    EXPECT_EQ(newPhotoTemplate(), white);
    EXPECT_TRUE(usesForNewPhotos(*store, white));
    finish(toggleNewPhotos(*store, studio));
    EXPECT_EQ(newPhotoTemplate(), studio);
    EXPECT_FALSE(usesForNewPhotos(*store, white));
    finish(toggleNewPhotos(*store, studio));
    EXPECT_EQ(newPhotoTemplate(), std::nullopt);
    EXPECT_EQ(storage->inner().stored().settings.newPhotoTemplate, std::nullopt);
    EXPECT_EQ(sink->started.count(QStringLiteral("photo.process")), 4);
}

TEST_F(CommandRulesTest, ToggleNewPhotosKeepsTheDirectionItWasCalledWith)
{
    open();
    // Another device makes "White" the template for new photos. The reload that brings it is
    // answered only after the toggle was admitted, so the toggle's change runs on the library
    // that already uses "White".
    PhotoLibrary elsewhere = storage->inner().stored();
    elsewhere.settings.newPhotoTemplate = white;
    storage->inner().setStored(elsewhere);
    storage->hold(Call::load);
    auto reloading = store->reload();
    const auto toggling = toggleNewPhotos(*store, white);
    ASSERT_TRUE(toggling);
    storage->release(Call::load);
    drive(std::move(reloading));
    finish(toggling);
    // Called while "White" was not in use, the toggle turns it on; it does not turn it off.
    EXPECT_EQ(newPhotoTemplate(), white);
}

TEST(MenuCommandAvailabilityTest, UnavailableItemsAreDisabledInPullDownsAndLeftOutOfContextMenus)
{
    const struct {
        bool available;
        MenuPresentation presentation;
        bool shown;
        bool enabled;
    } cases[] = {
        { true, MenuPresentation::pullDown, true, true },
        { true, MenuPresentation::contextMenu, true, true },
        { false, MenuPresentation::pullDown, true, false },
        { false, MenuPresentation::contextMenu, false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.presentation == MenuPresentation::pullDown ? "pull-down" : "context")
            + (test.available ? ", available" : ", unavailable"));
        QMenu menu;
        QAction* before = menu.addAction(QStringLiteral("Rename…"));
        QAction* command = menu.addAction(QStringLiteral("Use for New Photos"));
        QAction* after = menu.addAction(QStringLiteral("Delete Template"));
        // The menu is evaluated again each time it opens: an earlier answer leaves no trace.
        MenuCommandAvailability { !test.available, test.presentation }.apply(*command);
        MenuCommandAvailability { test.available, test.presentation }.apply(*command);
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(menu.isVisible());

        EXPECT_EQ(!menu.actionGeometry(command).isEmpty(), test.shown);
        EXPECT_EQ(command->isEnabled(), test.enabled);
        // A left-out item takes no room between its neighbours.
        const int gap = menu.actionGeometry(after).top() - menu.actionGeometry(before).bottom();
        EXPECT_EQ(gap <= menu.actionGeometry(before).height(), !test.shown);
        // The keyboard reaches an item only when it can run.
        menu.setActiveAction(before);
        QTest::keyClick(&menu, Qt::Key_Down);
        EXPECT_EQ(menu.activeAction(), test.enabled ? command : after);
        menu.close();
    }
}
