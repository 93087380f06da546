/*
 * Tests the settings form and the tabbed settings view against a store built by the StoreTest
 * fixture. Each test opens a library, or leaves it unopened, then builds a form whose reveal and
 * open-URL services are recorded into revealed and opened. It then checks the pickers, section
 * footers, location row, contact link and tab setup. A picker change is made by setting its index
 * and emitting activated, and settle() lets the store's save run before anything is asserted.
 * makeForm dereferences store, so a store must exist before a form is made.
 */
#include "PhotoSettingsView.h"
#include "SettingsForm.h"
#include "SheetSection.h"
#include "StoreTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

class SettingsFormTest : public StoreTest {
protected:
    // Builds and shows a form on the current store. Its reveal and openUrl services append to
    // revealed and opened, so a test can check what a button asked for without touching the
    // desktop. The fixed home lets a library path under it read as "~/…", as the location cases
    // expect. Passing an empty version exercises the footer with no version.
    std::unique_ptr<SettingsForm> makeForm(QString version = QStringLiteral("2.1"))
    {
        SettingsForm::Services services;
        services.home = QStringLiteral("/home/ann");
        services.version = std::move(version);
        services.reveal = [this](const QString& path) { revealed.append(path); };
        services.openUrl = [this](const QUrl& url) { opened.append(url); };
        auto form = std::make_unique<SettingsForm>(*store, std::move(services));
        form->show();
        return form;
    }

    // Opens the library of a storage that reports `status`.
    void openWithStatus(const PhotoStorageStatus& status)
    {
        // The status is set between makeStore and load so that the load reports it; a failed
        // ASSERT here only returns from this helper.
        makeStore();
        storage->inner().setStatus(status);
        drive(store->load());
        ASSERT_TRUE(store->isReady());
    }

    // Item texts in index order, so a whole picker can be compared against one list.
    static QStringList options(const QComboBox* picker)
    {
        QStringList texts;
        for (int index = 0; index < picker->count(); ++index)
            texts.append(picker->itemText(index));
        return texts;
    }

    // Paths the form asked to reveal and URLs it asked to open, in call order.
    QStringList revealed;
    QList<QUrl> opened;
};

TEST_F(SettingsFormTest, DefaultsAreOffUntilTheLibraryIsOpen)
{
    // With permission denied the load leaves the library unopened, so both pickers stay disabled.
    makeStore(PermissionKit::PermissionState::denied);
    drive(store->load());
    const auto form = makeForm();
    EXPECT_FALSE(form->exportFormatPicker()->isEnabled());
    EXPECT_FALSE(form->templatePicker()->isEnabled());

    // Dropping the permissions and the store lets openStore build a fresh, opened store for the
    // second half.
    permissions = nullptr;
    store.reset();
    openStore();
    const auto ready = makeForm();
    EXPECT_TRUE(ready->exportFormatPicker()->isEnabled());
    EXPECT_TRUE(ready->templatePicker()->isEnabled());
    EXPECT_EQ(options(ready->exportFormatPicker()), (QStringList { QStringLiteral("PNG"), QStringLiteral("JPEG") }));
    // The template picker lists "None" first, then each template of the sample library by name.
    EXPECT_EQ(options(ready->templatePicker()), (QStringList { QStringLiteral("None"), QStringLiteral("White") }));
    EXPECT_EQ(ready->defaultsSection()->footer()->text(), QStringLiteral("These are saved with your library."));
}

TEST_F(SettingsFormTest, ALibraryWithoutTemplatesOffersOnlyNone)
{
    // Emptying the templates before the load leaves only "None", so the picker is disabled and the
    // footer becomes a hint.
    stored.templates.clear();
    openStore();
    const auto form = makeForm();
    EXPECT_FALSE(form->templatePicker()->isEnabled());
    EXPECT_EQ(form->templatePicker()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(form->defaultsSection()->footer()->text(),
        QStringLiteral("Save a look as a template to give every new photo that look."));
}

TEST_F(SettingsFormTest, PickedDefaultsAreSavedWithTheLibrary)
{
    openStore();
    const auto form = makeForm();
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to stand for one.
    form->exportFormatPicker()->setCurrentIndex(1);
    emit form->exportFormatPicker()->activated(1);
    settle();
    form->templatePicker()->setCurrentIndex(1);
    emit form->templatePicker()->activated(1);
    settle();

    EXPECT_EQ(store->library().settings.exportFormat, PhotoExportFormat::jpeg);
    EXPECT_EQ(store->library().settings.newPhotoTemplate, stored.templates.first().id);
    EXPECT_EQ(storage->inner().stored().settings.exportFormat, PhotoExportFormat::jpeg);
    EXPECT_EQ(form->exportFormatPicker()->currentText(), QStringLiteral("JPEG"));
    EXPECT_EQ(form->templatePicker()->currentText(), QStringLiteral("White"));

    // Deleting the chosen template elsewhere shows "None" again.
    finish(store->deleteTemplate(stored.templates.first().id));
    // The deletion runs as its own operation; settling lets the form hear the library change
    // before the picker is read.
    settle();
    EXPECT_EQ(form->templatePicker()->currentText(), QStringLiteral("None"));
}

TEST_F(SettingsFormTest, ARefusedChangeShowsTheStoredValueAgain)
{
    openStore();
    const auto form = makeForm();
    // Another operation holds the store: its save waits until the test lets it go.
    storage->hold(InMemoryPhotoLibraryStorage::Call::save);
    const std::optional<OperationHandle> rename = store->rename(store->library().projects.first().id, "Cup");
    ASSERT_TRUE(rename);
    // Waits until the rename's save is parked, so the store is busy while the pickers change.
    waitUntil([&] { return storage->heldCount(InMemoryPhotoLibraryStorage::Call::save) == 1; });

    form->exportFormatPicker()->setCurrentIndex(1);
    emit form->exportFormatPicker()->activated(1);
    form->templatePicker()->setCurrentIndex(1);
    emit form->templatePicker()->activated(1);
    // Both changes are refused because an operation is running, and each picker snaps back to the
    // stored PNG and "None".
    EXPECT_EQ(form->exportFormatPicker()->currentText(), QStringLiteral("PNG"));
    EXPECT_EQ(form->templatePicker()->currentText(), QStringLiteral("None"));

    storage->release(InMemoryPhotoLibraryStorage::Call::save);
    settle();
    // After the rename ends the export format is still PNG, so the refused choice was not queued.
    EXPECT_EQ(store->library().settings.exportFormat, PhotoExportFormat::png);
}

TEST_F(SettingsFormTest, TheLocationRowFollowsTheStorageStatus)
{
    struct Case {
        const char* name;
        PhotoStorageStatus status;
        QString location;
        QString footer;
    };
    const QString package = QStringLiteral("/home/ann/Documents/Corvia/Corvia Library.corvialibrary");
    const Case cases[] = {
        { "no library yet", {}, {}, SettingsForm::deviceFooter() },
        { "on this computer", { PhotoLibraryLocation::device, 0, package },
            QStringLiteral("~/Documents/Corvia/Corvia Library"), SettingsForm::deviceFooter() },
        { "in a synced folder", { PhotoLibraryLocation::iCloud, 3, package },
            QStringLiteral("~/Documents/Corvia/Corvia Library"), SettingsForm::syncedFooter() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case opens a fresh store and resets it at the end, so no case sees another's state.
        openWithStatus(test.status);
        revealed.clear();
        const auto form = makeForm();
        EXPECT_EQ(form->locationText(), test.location);
        // The path label is hidden whenever there is no location text.
        EXPECT_EQ(form->locationPath()->isVisible(), !test.location.isEmpty());
        EXPECT_EQ(form->librarySection()->footer()->text(), test.footer);
        EXPECT_EQ(form->showLibraryButton()->isEnabled(), test.status.library.has_value());
        // A disabled button ignores click(), so in the "no library yet" case nothing is revealed.
        form->showLibraryButton()->click();
        EXPECT_EQ(revealed, test.status.library ? QStringList { *test.status.library } : QStringList {});
        store.reset();
    }
}

TEST_F(SettingsFormTest, TheFooterNamesTheVersionAndTheLinkWritesToTheTeam)
{
    EXPECT_EQ(SettingsForm::versionFooter(QStringLiteral("2.1")), QStringLiteral("Corvia 2.1 \u00B7 Linux beta"));
    // With no version the text keeps both spaces around the middle dot.
    EXPECT_EQ(SettingsForm::versionFooter(QString()), QStringLiteral("Corvia  \u00B7 Linux beta"));

    openStore();
    const auto form = makeForm(QString());
    EXPECT_EQ(form->contactSection()->footer()->text(), QStringLiteral("Corvia  \u00B7 Linux beta"));
    EXPECT_EQ(form->contactButton()->text(), QStringLiteral("Email the Team\u2026"));
    form->contactButton()->click();
    ASSERT_EQ(opened.size(), 1);
    // Only the scheme is checked: the link goes through the openUrl service as a mailto URL.
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("mailto"));
}

TEST_F(SettingsFormTest, TheViewStartsOnTheGivenTabWhenItIsThere)
{
    openStore();
    PhotoSettingsView::Services withAccount;
    withAccount.accountTab = SettingsAccountTab { QStringLiteral("Account"), QIcon(),
        [](QWidget* parent) { return new QWidget(parent); } };
    withAccount.form.diagnosticsSection = [](QWidget* parent) {
        auto* section = new QWidget(parent);
        section->setObjectName(QStringLiteral("diagnostics"));
        return section;
    };
    // Both the account tab and the diagnostics factory are supplied, so the view has two tabs and
    // can open on the requested one.
    PhotoSettingsView account(*store, SettingsTab::halcyra, withAccount);
    EXPECT_EQ(account.tabs()->count(), 2);
    EXPECT_EQ(account.selectedTab(), SettingsTab::halcyra);
    // The account tab's content is laid out 480 pixels wide.
    EXPECT_EQ(account.accountContent()->width(), 480);
    ASSERT_NE(account.form()->diagnostics(), nullptr);
    EXPECT_EQ(account.form()->diagnostics()->objectName(), QStringLiteral("diagnostics"));

    // With no services there is no account tab, so the requested tab is missing and the view falls
    // back to General.
    PhotoSettingsView alone(*store, SettingsTab::halcyra, {});
    EXPECT_EQ(alone.tabs()->count(), 1);
    EXPECT_EQ(alone.selectedTab(), SettingsTab::general);
    EXPECT_EQ(alone.form()->objectName(), QStringLiteral("corvia.settings.window"));
    EXPECT_EQ(alone.form()->diagnostics(), nullptr);
}

TEST_F(SettingsFormTest, OnlyTheTabListReadsAsFocusedWhenItHasTheKeyboard)
{
    openStore();
    PhotoSettingsView view(*store, SettingsTab::general, {});
    view.show();
    // Keyboard focus is only given inside the active window, so the view is activated before the
    // tab bar is focused.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTabBar* tabBar = view.tabs()->tabBar();
    tabBar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabBar->hasFocus());
    // The tab widget once stood in for its tab bar and so read as a focusable, focused pane
    // without a name, found by a screen reader before the tab list inside it.
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(view.tabs());
    EXPECT_FALSE(pane->state().focused);
    EXPECT_FALSE(pane->state().focusable);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabBar);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_TRUE(list->state().focused);
}

} // namespace
