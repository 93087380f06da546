// The templates inspector over a real photo store and editing session: swatches that follow the
// library and show which templates equal the draft, a save that names the look and stores it
// after the draft has been committed, an apply that replaces the look in one step, and a delete
// from the context menu.

#include "ChoiceGrid.h"
#include "NameSheet.h"
#include "SessionInspectorTest.h"
#include "SheetButtons.h"
#include "SwatchLabel.h"
#include "TemplatesInspector.h"
#include "UuidText.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Each call makes a new random id and the current UTC time, so templates sharing a recipe, such as
// Lilac and Twin, are still distinct entries.
PhotoTemplate sampleTemplate(const QString& name, const EditRecipe& recipe)
{
    return PhotoTemplate { QUuid::createUuid(), name, recipe, QDateTime::currentDateTimeUtc() };
}

class TemplatesInspectorTest : public SessionInspectorTest<TemplatesInspector> {
protected:
    // Read from the store's live library, not from `stored`, so it reflects what the store has
    // saved.
    QList<PhotoTemplate> templates() const { return store->library().templates; }
    // In alphabetical order.
    QStringList selectedTitles() const
    {
        // Sorted so comparisons do not depend on the order of the swatches.
        QStringList titles;
        for (SwatchLabel* swatch : inspector->swatches()) {
            if (swatch->isSelected())
                titles << swatch->title();
        }
        titles.sort();
        return titles;
    }
    // Opens the name sheet with "Save Look…" and types `name` into it.
    NameSheet* typeName(const QString& name)
    {
        click(inspector->newTemplateButton());
        NameSheet* sheet = inspector->nameSheet();
        // Uses EXPECT rather than ASSERT so the helper can still return. A missing sheet comes
        // back as null, and callers assert on it.
        EXPECT_TRUE(inspector->naming());
        if (sheet)
            sheet->field()->setText(name);
        return sheet;
    }
};

} // namespace

TEST_F(TemplatesInspectorTest, WithoutTemplatesOnlySaveLookAndTheFirstFootnoteShow)
{
    // `stored` seeds the store inside open(), so it must be edited before that call.
    stored.templates.clear();
    open();
    EXPECT_EQ(inspector->templateRow()->objectName(), QStringLiteral("corvia.templates"));
    // With no templates, the row holds only the Save Look button.
    ASSERT_EQ(inspector->templateRow()->grid()->count(), 1);
    SwatchLabel* add = inspector->newTemplateButton();
    EXPECT_EQ(add->title(), QStringLiteral("Save Look…"));
    EXPECT_EQ(add->objectName(), QStringLiteral("corvia.template.new"));
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Save Look as Template"));
    EXPECT_FALSE(add->isSelected());
    EXPECT_EQ(inspector->footnote()->text(), TemplatesInspector::emptyFootnote());
}

TEST_F(TemplatesInspectorTest, ApplyingReplacesTheLookAndSelectsEveryEqualTemplateUntilTheDraftMoves)
{
    EditRecipe lilac;
    lilac.background = PhotoBackground::lilac;
    // The caption makes the comparison cover more than the background.
    lilac.caption = QStringLiteral("Sale");
    EditRecipe white;
    white.background = PhotoBackground::white;
    // Lilac and Twin share one recipe, so applying either should select both.
    stored.templates = { sampleTemplate(QStringLiteral("Lilac"), lilac), sampleTemplate(QStringLiteral("Twin"), lilac),
        sampleTemplate(QStringLiteral("White"), white) };
    open();
    const PhotoTemplate& first = stored.templates[0];
    SwatchLabel* swatch = inspector->swatch(first.id);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->objectName(), QStringLiteral("corvia.template.") + Platform::uuidText(first.id));
    EXPECT_EQ(swatch->accessibleName(), QStringLiteral("Lilac"));
    EXPECT_EQ(swatch->accessibleDescription(), TemplatesInspector::applyHint());
    EXPECT_EQ(inspector->footnote()->text(), TemplatesInspector::filledFootnote());
    // None of the three templates matches the photo's opening recipe here.
    EXPECT_EQ(selectedTitles(), QStringList());

    // A change not committed yet is not saved first: the template replaces the whole look.
    changeDraft([](EditRecipe& draft) { draft.shadow = 0.6; });
    // Saves are counted to show that applying costs exactly one save.
    const int savesBefore = saves();
    click(swatch);
    // Applying runs as queued session work; drain() waits for it and for the store.
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    // The stored recipe is exactly lilac, so the uncommitted shadow of 0.6 was dropped rather than
    // merged.
    EXPECT_EQ(recipe(), lilac);
    EXPECT_EQ(session->draft(), lilac);
    EXPECT_EQ(selectedTitles(), (QStringList { QStringLiteral("Lilac"), QStringLiteral("Twin") }));

    // Moving any slider afterwards deselects them.
    changeDraft([](EditRecipe& draft) { draft.exposure = 0.02; });
    // Any draft change that leaves the look unequal to a template clears the selection, even an
    // uncommitted one.
    EXPECT_EQ(selectedTitles(), QStringList());
}

TEST_F(TemplatesInspectorTest, SavingStoresTheDraftWithItsUncommittedChange)
{
    open();
    const qsizetype before = templates().size();
    // A slider moved and not let go of yet.
    changeDraft([](EditRecipe& draft) {
        draft.exposure = 1.2;
        draft.background = PhotoBackground::peach;
    });
    const EditRecipe look = session->draft();
    // The surrounding spaces stay in the field but are trimmed from the saved name.
    NameSheet* sheet = typeName(QStringLiteral("  Peach studio  "));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Save as template"));
    EXPECT_EQ(sheet->field()->objectName(), QStringLiteral("corvia.template.name"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("  Peach studio  "));
    // Confirming closes the sheet at once; the save itself is queued on the session.
    click(sheet->confirmButton());
    EXPECT_FALSE(inspector->naming());
    EXPECT_TRUE(session->isWorking());
    drain();

    ASSERT_EQ(templates().size(), before + 1);
    const PhotoTemplate saved = templates().last();
    EXPECT_EQ(saved.name, QStringLiteral("Peach studio"));
    EXPECT_EQ(saved.recipe, look);
    // Comparing the photo's stored recipe shows the draft was committed, not just copied into the
    // template.
    EXPECT_EQ(recipe(), look) << "the draft was committed first";
    // The new swatch shows at once, selected: it is the photo's look.
    SwatchLabel* swatch = inspector->swatch(saved.id);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(selectedTitles(), QStringList { QStringLiteral("Peach studio") });
    // The grid holds the earlier templates, the new one, and the Save Look button.
    EXPECT_EQ(inspector->templateRow()->grid()->count(), 2 + before);
}

TEST_F(TemplatesInspectorTest, CancellingOrABlankNameSavesNothing)
{
    open();
    const QList<PhotoTemplate> before = templates();
    const int savesBefore = saves();
    changeDraft([](EditRecipe& draft) { draft.warmth = 0.4; });

    NameSheet* sheet = typeName(QStringLiteral("   "));
    ASSERT_NE(sheet, nullptr);
    // A whitespace-only name disables confirm, and Return does not close the sheet either.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(inspector->naming()) << "a blank name keeps the sheet up";
    sheet->field()->setText(QStringLiteral("Warm"));
    // Rejecting discards even a valid name typed afterwards.
    sheet->reject();
    EXPECT_FALSE(inspector->naming());
    EXPECT_FALSE(session->isWorking());
    // Lets any pending store work finish, so the unchanged template list and save count below are
    // conclusive.
    settle();
    EXPECT_EQ(templates(), before);
    EXPECT_EQ(saves(), savesBefore);

    // The next sheet starts empty.
    sheet = typeName(QString());
    // A fresh sheet does not keep the cancelled text.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QString());
}

TEST_F(TemplatesInspectorTest, DeleteInTheContextMenuRemovesTheTemplateButNotThePhotosLook)
{
    EditRecipe lilac;
    lilac.background = PhotoBackground::lilac;
    stored.templates = { sampleTemplate(QStringLiteral("Lilac"), lilac) };
    // The template is also the new-photo default and equals the photo's look, so its swatch starts
    // selected.
    stored.settings.newPhotoTemplate = stored.templates[0].id;
    stored.projects[0].edit.recipe = lilac;
    open();
    const QUuid id = stored.templates[0].id;
    EXPECT_EQ(selectedTitles(), QStringList { QStringLiteral("Lilac") });

    // The caller owns the returned menu, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(inspector->contextMenu(id));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* remove = menu->actions().first();
    EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
    EXPECT_EQ(remove->objectName(), QStringLiteral("corvia.template.delete.") + Platform::uuidText(id));
    remove->trigger();
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_TRUE(templates().isEmpty());
    // Deleting the template also clears the new-photo setting that named it.
    EXPECT_FALSE(store->library().settings.newPhotoTemplate.has_value());
    // The photo keeps the look it already had.
    EXPECT_EQ(recipe(), lilac);
    EXPECT_EQ(inspector->swatch(id), nullptr);
    // Only the Save Look button remains.
    EXPECT_EQ(inspector->templateRow()->grid()->count(), 1);
    EXPECT_EQ(inspector->footnote()->text(), TemplatesInspector::emptyFootnote());
}

TEST_F(TemplatesInspectorTest, TheSwatchesFollowTheLibrary)
{
    open();
    // The default library holds exactly one template.
    ASSERT_EQ(templates().size(), 1);
    const QUuid id = templates()[0].id;
    finish(store->renameTemplate(id, QStringLiteral("Plain")));
    ASSERT_NE(inspector->swatch(id), nullptr);
    EXPECT_EQ(inspector->swatch(id)->title(), QStringLiteral("Plain"));

    // Deleted elsewhere while shown: its swatch goes, and a menu still open deletes nothing else.
    std::unique_ptr<QMenu> menu(inspector->contextMenu(id));
    finish(store->deleteTemplate(id));
    EXPECT_EQ(inspector->swatch(id), nullptr);
    EXPECT_EQ(inspector->templateRow()->grid()->count(), 1);
    // A new template gives a wrongly aimed delete something to remove.
    finish(store->saveTemplate(QStringLiteral("Kept"), EditRecipe()));
    menu->actions().first()->trigger();
    drain();
    ASSERT_EQ(templates().size(), 1);
    // Kept survived, so the stale action deleted nothing.
    EXPECT_EQ(templates()[0].name, QStringLiteral("Kept"));
    EXPECT_EQ(inspector->swatches().size(), 1);
}
