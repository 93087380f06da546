// The sidebar over a real store: the storage line, the counts and the rows that come and go with
// the library, the selection bound to the window's section, and the template rows' mark, name
// and drop highlight.

#include "LibrarySidebar.h"
#include "PhotoReference.h"
#include "PhotoWindowBinding.h"
#include "StorageStatusLabel.h"
#include "StoreTestSupport.h"
#include "TemplateMenu.h"
#include "TemplateRow.h"
#include "TemplateSymbols.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Makes a template with a fresh id, a peach background and the current UTC time, so two calls
// differ only in id and name.
PhotoTemplate namedTemplate(const QString& name)
{
    EditRecipe recipe;
    recipe.background = PhotoBackground::peach;
    return PhotoTemplate { QUuid::createUuid(), name, recipe, QDateTime::currentDateTimeUtc() };
}

} // namespace

// On the device the line names the folder whatever the count. In the synced folder a count above
// zero turns the line into a download message, with "1 item is" for one and "N items are" for
// more. Zero or a negative count gives the plain location line.
TEST(StorageStatusLabelTest, SaysWhereTheLibraryIsAndHowManyItemsStillDownload)
{
    using Location = PhotoLibraryLocation;
    const struct {
        Location location;
        qint64 downloading;
        QString title;
        QString symbol;
    } cases[] = {
        { Location::device, 0, "In Documents \u203A Corvia, on this computer", "internaldrive" },
        { Location::device, 7, "In Documents \u203A Corvia, on this computer", "internaldrive" },
        { Location::iCloud, 0, "In Documents \u203A Corvia, in the synced folder", "icloud" },
        { Location::iCloud, -3, "In Documents \u203A Corvia, in the synced folder", "icloud" },
        { Location::iCloud, 1, "In the synced folder. 1 item is downloading.", "icloud" },
        { Location::iCloud, 12, "In the synced folder. 12 items are downloading.", "icloud" },
        { Location::iCloud, 12345, "In the synced folder. 12345 items are downloading.", "icloud" },
    };
    for (const auto& test : cases) {
        // Titles repeat between cases, so the count is added to the trace to tell them apart.
        SCOPED_TRACE(test.title.toStdString() + " / " + std::to_string(test.downloading));
        // The third field is the library's path, left empty here.
        StorageStatusLabel label({ test.location, test.downloading, std::nullopt });
        EXPECT_EQ(label.textLabel()->text(), test.title);
        EXPECT_EQ(label.symbol()->name(), test.symbol);
        // The line speaks as one element.
        EXPECT_EQ(label.accessibleName(), test.title);
        EXPECT_EQ(label.objectName(), "corvia.storage");
    }
}

// The library holds four photos, and the last one, Vase, has never been edited. Of the two
// templates, the second is set as the template for new photos, so its row carries the mark.
class LibrarySidebarTest : public StoreTest {
protected:
    void SetUp() override
    {
        stored = sampleLibrary();
        // The last photo has never been edited.
        stored.projects << samplePhoto("Vase");
        stored.templates = { namedTemplate("Peach studio"), namedTemplate("Marketplace") };
        stored.settings.newPhotoTemplate = stored.templates[1].id;
    }
    // The status is set on the inner storage before the load, so the loaded library carries it.
    // The sidebar exists before the load, so it follows the library as it arrives.
    void open(const PhotoStorageStatus& status = {})
    {
        makeStore();
        storage->inner().setStatus(status);
        sidebar = std::make_unique<LibrarySidebar>(*store, window);
        sidebar->resize(220, 480);
        drive(store->load());
        ASSERT_TRUE(store->isReady());
    }
    // Returns -1 when the section has no row, which tells an absent row apart from a row that
    // shows zero.
    int badge(const LibrarySection& section) const
    {
        QListWidgetItem* item = sidebar->item(section);
        return item ? item->data(LibrarySidebar::countRole).toInt() : -1;
    }
    QUuid templateId(int index) const { return stored.templates[index].id; }

    PhotoWindowBinding window;
    std::unique_ptr<LibrarySidebar> sidebar;
};

// The storage line waits for the load: over an unloaded store the sidebar shows none.
TEST_F(LibrarySidebarTest, ShowsTheStorageLineOnlyOnceTheLibraryIsOpen)
{
    makeStore();
    storage->inner().setStatus({ PhotoLibraryLocation::iCloud, 1, std::nullopt });
    sidebar = std::make_unique<LibrarySidebar>(*store, window);
    EXPECT_FALSE(sidebar->showsStorage());
    drive(store->load());
    EXPECT_TRUE(sidebar->showsStorage());
    EXPECT_EQ(sidebar->storageLabel()->textLabel()->text(), "In the synced folder. 1 item is downloading.");
}

// The attention row exists only while its set holds photos, whereas the unedited row stays even
// with a zero count.
TEST_F(LibrarySidebarTest, CountsFollowTheLibraryAndNeedsAttentionShowsOnlyWhileItsSetHoldsPhotos)
{
    open();
    EXPECT_EQ(badge(LibrarySection::all()), 4);
    EXPECT_EQ(badge(LibrarySection::unedited()), 1);
    EXPECT_EQ(sidebar->item(LibrarySection::attention()), nullptr);

    // Flags photos 0 and 1 directly in the store, and the attention row appears with a count of 2.
    PhotoStoreTestAccess::markNeedsAttention(*store, { stored.projects[0].id, stored.projects[1].id });
    EXPECT_EQ(badge(LibrarySection::attention()), 2);

    // Deleting photo 0 and Vase leaves two photos, none unedited, with photo 1 as the only flagged
    // one.
    finish(store->deletePhotos({ stored.projects[0].id, stored.projects[3].id }));
    settle();
    EXPECT_EQ(badge(LibrarySection::all()), 2);
    EXPECT_EQ(badge(LibrarySection::unedited()), 0);
    EXPECT_EQ(badge(LibrarySection::attention()), 1);

    // Emptied while the window shows it: the row goes, the window keeps its section.
    window.update([](PhotoWindowState& state) { state.section = LibrarySection::attention(); });
    ASSERT_TRUE(sidebar->item(LibrarySection::attention())->isSelected());
    // Deleting photo 1 empties the set: the row goes and the list has no selection. The sidebar
    // still leaves the window's section as it was.
    finish(store->deletePhotos({ stored.projects[1].id }));
    settle();
    EXPECT_EQ(sidebar->item(LibrarySection::attention()), nullptr);
    EXPECT_TRUE(sidebar->list()->selectedItems().isEmpty());
    EXPECT_EQ(window.state().section, LibrarySection::attention());
}

// The list's selection mirrors the window's section in both directions, except that clearing the
// selection writes nothing back.
TEST_F(LibrarySidebarTest, TheSelectionIsTheWindowsSectionAndAClearedOneKeepsIt)
{
    open();
    QListWidget* list = sidebar->list();
    // Opening the store selects the All row and nothing else.
    ASSERT_EQ(list->selectedItems(), QList<QListWidgetItem*>({ sidebar->item(LibrarySection::all()) }));

    const LibrarySection secondTemplate = LibrarySection::templatePage(templateId(1));
    sidebar->item(secondTemplate)->setSelected(true);
    EXPECT_EQ(window.state().section, secondTemplate);
    sidebar->item(LibrarySection::unedited())->setSelected(true);
    EXPECT_EQ(window.state().section, LibrarySection::unedited());

    // With no row picked, the window keeps the last section rather than losing it.
    list->clearSelection();
    EXPECT_EQ(window.state().section, LibrarySection::unedited());

    // The window's section picks the row; no other field of the window changes.
    window.update([&](PhotoWindowState& state) { state.section = secondTemplate; });
    EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>({ sidebar->item(secondTemplate) }));
    // Setting the section from the window leaves its photo selection untouched.
    EXPECT_EQ(window.state().selection, QSet<QUuid>());

    // Headers cannot be picked.
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsSelectable);

    // A click on a template row reaches the list, which picks the row.
    sidebar->show();
    // The template row is a widget laid over the list. A click at (30, 8) inside it must still
    // reach the list's selection.
    QTest::mouseClick(sidebar->templateRow(templateId(0)), Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_EQ(window.state().section, LibrarySection::templatePage(templateId(0)));
}

TEST_F(LibrarySidebarTest, TemplateRowsFollowTheLibraryWithTheMarkOnTheTemplateForNewPhotos)
{
    open();
    ASSERT_NE(sidebar->templateRow(templateId(0)), nullptr);
    EXPECT_FALSE(sidebar->templateRow(templateId(0))->isMarked());
    // The second template is the one named in settings.newPhotoTemplate, so only its row is
    // marked.
    EXPECT_TRUE(sidebar->templateRow(templateId(1))->isMarked());
    // The row's object name ends with its template id, written without braces and in upper case.
    EXPECT_EQ(sidebar->templateRow(templateId(1))->objectName(),
        "corvia.sidebar.template." + templateId(1).toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(sidebar->emptyTemplatesLabel(), nullptr);
    // The row's menu is a context menu: applying, with nothing selected, is left out.
    EXPECT_FALSE(sidebar->templateRow(templateId(0))->contextMenu()->applyAction()->isVisible());

    // Clearing the setting removes the mark once the change has settled.
    finish(store->updateSettings([](PhotoSettings& settings) { settings.newPhotoTemplate.reset(); }));
    settle();
    EXPECT_FALSE(sidebar->templateRow(templateId(1))->isMarked());

    finish(store->renameTemplate(templateId(0), "Linen"));
    settle();
    EXPECT_EQ(sidebar->templateRow(templateId(0))->photoTemplate().name, "Linen");

    // The last template gone: the line in their place, which cannot be picked.
    finish(store->deleteTemplate(templateId(0)));
    settle();
    finish(store->deleteTemplate(templateId(1)));
    settle();
    EXPECT_EQ(sidebar->templateRow(templateId(0)), nullptr);
    QLabel* empty = sidebar->emptyTemplatesLabel();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "Save a look to make a template.");
    EXPECT_EQ(empty->objectName(), "corvia.sidebar.templates.empty");
    EXPECT_TRUE(empty->wordWrap());
    // Clicking the line leaves the window's section alone.
    sidebar->show();
    const LibrarySection before = window.state().section;
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(window.state().section, before);
    // The empty line sits in the list's last item.
    QListWidgetItem* line = sidebar->list()->item(sidebar->list()->count() - 1);
    // That item cannot be selected, which is why the click above left the section as it was.
    EXPECT_FALSE(line->flags() & Qt::ItemIsSelectable);
    // Wrapped, not cut: its row is as tall as the label needs at the list's width.
    EXPECT_GE(line->sizeHint().height(), empty->heightForWidth(sidebar->list()->viewport()->width()));
}

// A long template name is cut to one line ending in an ellipsis that fits the row's width. The
// full name stays as the accessible name.
TEST_F(LibrarySidebarTest, ALongNameStaysOnOneLineCutShort)
{
    stored.templates[0].name = "A template with a name far too long for the sidebar's narrow column";
    open();
    sidebar->show();
    TemplateRow* row = sidebar->templateRow(templateId(0));
    ASSERT_NE(row, nullptr);
    const QString shown = row->shownName();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(row->fontMetrics().horizontalAdvance(shown), row->width());
    EXPECT_EQ(row->height(), row->sizeHint().height());
    EXPECT_EQ(row->accessibleName(), stored.templates[0].name);
}

// A row is tinted only while a drag it would accept is over it. A photo reference is accepted and
// plain text is refused, and leaving clears the tint in both cases.
TEST_F(LibrarySidebarTest, ARowIsTintedOnlyWhileADragItTakesHovers)
{
    open();
    TemplateRow* row = sidebar->templateRow(templateId(0));
    ASSERT_NE(row, nullptr);
    const struct {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool takes;
    } cases[] = {
        { "library photo",
            [&](QMimeData& data) {
                // Encodes a reference to photo 0 under the photo-reference MIME type, the data the
                // row accepts.
                data.setData(PhotoReference::mimeType(), PhotoReference { stored.projects[0].id }.encoded());
            },
            true },
        { "plain text", [](QMimeData& data) { data.setText("not a photo"); }, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QMimeData data;
        test.fill(data);
        // Built by hand and sent straight to the row, so no real drag is needed.
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &enter);
        EXPECT_EQ(enter.isAccepted(), test.takes);
        EXPECT_EQ(row->isTargeted(), test.takes);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(row, &leave);
        EXPECT_FALSE(row->isTargeted());
    }
}
