// The Add Photos menu: which of its parts are enabled in each state of the store and the
// picker import, and what its items ask of the window.

#include "AddPhotosMenu.h"
#include "PhotoWindowBinding.h"
#include "StoreTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTimer>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;

namespace {

// Tests AddPhotosMenu, a button whose pop-up holds three items. The menu is built over the store
// and a PhotoWindowBinding, and the binding's state() records which picker the menu asked the
// window to open. itemsEnabled reads the enabled state of the three actions in menu order:
// Pictures, Files, Paste. TearDown drops the menu and releases the processor before the base
// TearDown runs. The table test calls TearDown between cases, so each case builds its store from
// scratch.
class AddPhotosMenuTest : public StoreTest {
protected:
    void TearDown() override
    {
        menu.reset();
        if (processor)
            processor->setHeld(false);
        StoreTest::TearDown();
    }
    QList<bool> itemsEnabled() const
    {
        return { menu->choosePhotosAction()->isEnabled(), menu->importFilesAction()->isEnabled(),
            menu->pasteAction()->isEnabled() };
    }

    PhotoWindowBinding window;
    std::unique_ptr<AddPhotosMenu> menu;
};

TEST_F(AddPhotosMenuTest, EnablesTheMenuAndItsItemsByTheStoreAndTheImport)
{
    enum class Setup { ready, undecided, refused, busy, importing };
    struct Case {
        const char* name;
        Setup setup;
        bool menuEnabled;
        bool itemsEnabled;
    };
    // Refusing Documents disables the whole menu. A running operation, or picked photos still
    // loading, keeps the menu enabled but disables all three items. A Documents permission still
    // undecided leaves everything enabled.
    const Case cases[] = {
        { "ready", Setup::ready, true, true },
        { "Documents undecided", Setup::undecided, true, true },
        { "Documents refused", Setup::refused, false, false },
        { "an operation runs", Setup::busy, true, false },
        { "picked photos load", Setup::importing, true, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        switch (test.setup) {
        case Setup::undecided:
            // The permission state is given when the store is made, so it is in force before the
            // menu reads it.
            makeStore(PermissionState::notDetermined);
            break;
        case Setup::refused:
            makeStore(PermissionState::denied);
            break;
        default:
            makeStore();
        }
        menu = std::make_unique<AddPhotosMenu>(*store, window);
        // The menu is built before the load, so it has to follow the store's change to ready.
        drive(store->load());
        if (test.setup == Setup::busy) {
            // With the processor held, the import stays running and the store stays busy while the
            // checks run.
            processor->setHeld(true);
            ASSERT_TRUE(store->importPhotos({ PhotoImport::data("a", "1") }));
        }
        if (test.setup == Setup::importing)
            menu->setImporting(true);

        EXPECT_EQ(menu->isEnabled(), test.menuEnabled);
        // All three items are expected to share one state in every case.
        const QList<bool> expected(3, test.itemsEnabled);
        EXPECT_EQ(itemsEnabled(), expected);
        // TearDown runs here as well as after the test, so the menu and the held processor are
        // gone before the next case makes its store.
        TearDown();
    }
}

TEST_F(AddPhotosMenuTest, ItemsOpenThePickersOnceTheLibraryIsOpen)
{
    makeStore(PermissionState::notDetermined, PermissionState::granted);
    drive(store->load());
    menu = std::make_unique<AddPhotosMenu>(*store, window);
    EXPECT_EQ(menu->objectName(), "corvia.import");
    EXPECT_EQ(menu->text(), "Add Photos");
    EXPECT_EQ(menu->toolTip(), "Add photos");
    QStringList titles, identifiers;
    for (QAction* action : menu->itemsMenu()->actions()) {
        titles << action->text();
        identifiers << action->objectName();
    }
    EXPECT_EQ(titles, QStringList({ "Choose from Pictures…", "Import from Files…", "Paste" }));
    EXPECT_EQ(identifiers, QStringList({ "corvia.import.photos", "corvia.import.files", "corvia.import.paste" }));

    menu->choosePhotosAction()->trigger();
    // The library has not opened yet, so choosing photos is only recorded at first. The window is
    // asked to pick once the store is ready.
    EXPECT_FALSE(window.state().choosingPhotos) << "not before the library has opened";
    waitUntil([&] { return window.state().choosingPhotos; });
    EXPECT_TRUE(store->isReady());
    // Choosing from Pictures asks for no import template.
    EXPECT_EQ(window.state().importTemplate, std::nullopt);

    menu->importFilesAction()->trigger();
    // With the library already open, Import from Files asks for the file picker at once.
    EXPECT_TRUE(window.state().choosingFiles) << "at once while the library is open";
}

TEST_F(AddPhotosMenuTest, AScreenReaderFindsTheItemsUnderTheButton)
{
    // A pop-up is no window of the application's own for assistive technology, so the items
    // are there only as the button's child; they once could not be found at all.
    openStore();
    menu = std::make_unique<AddPhotosMenu>(*store, window);
    menu->show();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(menu.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "Add Photos");
    EXPECT_TRUE(button->state().hasPopup);
    // The button's only accessible child is the pop-up, and the pop-up's children are the three
    // items.
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* items = button->child(0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->role(), QAccessible::PopupMenu);
    EXPECT_EQ(button->indexOfChild(items), 0);
    QStringList names;
    for (int index = 0; index < items->childCount(); ++index)
        names << items->child(index)->text(QAccessible::Name);
    EXPECT_EQ(names, QStringList({ "Choose from Pictures…", "Import from Files…", "Paste" }));

    // Its show-menu action opens the menu after the request has been answered.
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    bool shown = false;
    // When the menu is about to show, the handler records it and closes the menu on the next turn
    // of the event loop, so the test does not leave it open.
    QObject::connect(menu->itemsMenu(), &QMenu::aboutToShow, menu->itemsMenu(), [this, &shown] {
        shown = true;
        QTimer::singleShot(0, menu->itemsMenu(), &QMenu::close);
    });
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    // doAction returns before the menu shows. The menu opens later, once events are processed.
    EXPECT_FALSE(shown);
    waitUntil([&shown] { return shown; });
}

} // namespace
