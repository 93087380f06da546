/*
 * Checks the user-facing notices built from import and batch counts, and how a RecipeChange lays a
 * recipe onto an existing one. Each table row pairs the inputs with the exact text expected, or
 * with nullopt where no notice should appear.
 */
#include "RecipeChange.h"
#include "StoreNotices.h"

#include <gtest/gtest.h>

using namespace corvia;

TEST(StoreNoticesTest, ImportSummaries)
{
    // The imported count, the names of files that failed to open, how many photos need a manual
    // cutout, and the expected notice (nullopt for none).
    struct Case {
        int imported;
        QStringList unreadable;
        int needingCutout;
        std::optional<QString> expected;
    };
    // A clean import gives no notice. One unreadable file reads "One file". Up to three names are
    // listed in full; beyond that the rest are counted, so five names show a, b, c "and 2 more".
    // The import sentence is left out when only cutouts are reported. The "%1.png" name must
    // appear literally in the text.
    const Case cases[] {
        { 3, {}, 0, std::nullopt },
        { 2, { "x.heic" }, 0, "Imported 2 photos. One file could not be opened (x.heic)." },
        { 1, { "a", "b" }, 0, "Imported 1 photo. 2 files could not be opened (a, b)." },
        { 7, { "a.png", "b.png", "c.png", "d.png", "e.png" }, 0,
            "Imported 7 photos. 5 files could not be opened (a.png, b.png, c.png and 2 more)." },
        { 4, { "a", "b", "c" }, 0, "Imported 4 photos. 3 files could not be opened (a, b, c)." },
        { 2, {}, 2,
            "2 photos need its background removed by hand before the template applies. They are marked in the "
            "library." },
        { 1, { "%1.png" }, 1,
            "Imported 1 photo. One file could not be opened (%1.png). One photo needs its background removed by hand "
            "before the template applies. It is marked in the library." },
    };
    // The streamed count and joined names identify which row failed.
    for (const Case& item : cases)
        EXPECT_EQ(importNotice(item.imported, item.unreadable, item.needingCutout), item.expected)
            << item.imported << " " << item.unreadable.join(",").toStdString();
}

TEST(StoreNoticesTest, BatchSummariesAndFailures)
{
    EXPECT_EQ(batchNotice(3, 0), "Updated 3 photos. Open each photo to review its edges and placement.");
    EXPECT_EQ(batchNotice(1, 0), "Updated 1 photos. Open each photo to review its edges and placement.");
    // Failures add to the total: 2 updated plus 1 failed gives "2 of 3".
    EXPECT_EQ(batchNotice(2, 1),
        "Updated 2 of 3 photos. One photo needs attention, marked in the library. Open it "
        "to refine the edges by hand.");
    EXPECT_EQ(batchNotice(1, 3),
        "Updated 1 of 4 photos. 3 photos need attention, marked in the library. Open each "
        "to refine the edges by hand.");
    EXPECT_EQ(batchFailure(1),
        "A clear subject could not be found. Try a photo with more separation from its "
        "background, or refine the edges manually.");
    EXPECT_EQ(batchFailure(3),
        "A clear subject could not be found in any of these 3 photos. Try photos with more "
        "separation from their backgrounds, or refine the edges by hand.");
}

TEST(RecipeChangeTest, ReplacesOrCarriesOnlyTheChangedFields)
{
    EditRecipe current;
    current.scale = 0.5;
    current.shadow = 0.3;
    current.background = PhotoBackground::peach;

    EditRecipe whole;
    whole.exposure = 1;
    // replace ignores the current recipe and yields the given one as it is.
    EXPECT_EQ(RecipeChange::replace(whole).appliedTo(current), whole);

    EditRecipe brighter;
    brighter.exposure = 0.7;
    EditRecipe expected = current;
    expected.exposure = 0.7;
    // Only fields that differ between the two recipes are carried. Here only exposure differs, so
    // scale, shadow and background stay as they were in current.
    EXPECT_EQ(RecipeChange::changes(EditRecipe(), brighter).appliedTo(current), expected);
    // Two identical recipes carry nothing, so current comes back unchanged.
    EXPECT_EQ(RecipeChange::changes(brighter, brighter).appliedTo(current), current);

    EXPECT_FALSE(needsCutout(EditRecipe()));
    EXPECT_TRUE(needsCutout(current));
}
