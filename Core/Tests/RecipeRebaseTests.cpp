/*
 * Tests EditRecipe::rebase(edited, base, current), a three-way merge of recipes. Fields that
 * edited changed relative to base win, each taken whole; every other field keeps current's value.
 * An asset removed or added by the edit is removed or added in the result. The result is not
 * range-checked, and an edit that cannot be encoded comes back unchanged. changedFields lists the
 * names of the fields that differ between two recipes.
 */
#include "EditRecipe.h"

#include <gtest/gtest.h>

#include <cmath>

using corvia::EditRecipe;

TEST(RecipeRebaseTests, UnchangedEditKeepsCurrent)
{
    EditRecipe other;
    other.background = corvia::PhotoBackground::charcoal;
    other.scale = 1.5;
    other.caption = QStringLiteral("x");
    other.logoAsset = QStringLiteral("L.png");
    // Edited equals base, so no field counts as changed and current comes back in full, assets and
    // caption included.
    EXPECT_EQ(EditRecipe::rebase(EditRecipe(), EditRecipe(), other), other);
}

TEST(RecipeRebaseTests, ChangedFieldsAreTakenWhole)
{
    EditRecipe base, edited, current;
    edited.scale = 1.2;
    current.scale = 0.5;
    current.shadow = 0.3;
    EditRecipe result = EditRecipe::rebase(edited, base, current);
    EXPECT_EQ(result.scale, 1.2);
    // Scale wins from the edit, while the untouched shadow keeps current's 0.3.
    EXPECT_EQ(result.shadow, 0.3);

    base = current = edited = EditRecipe();
    edited.position = { 0.3, 0.5 };
    current.position = { 0.5, 0.8 };
    // The point is taken as one unit: both coordinates come from the edit, not a per-coordinate
    // merge with current.
    EXPECT_EQ(EditRecipe::rebase(edited, base, current).position, (corvia::PhotoPoint { 0.3, 0.5 }));
}

TEST(RecipeRebaseTests, AssetsAreRemovedAndAdded)
{
    EditRecipe base, edited, current;
    base.logoAsset = QStringLiteral("A.png");
    current.logoAsset = QStringLiteral("B.png");
    edited.caption = QStringLiteral("changed");
    // The edit removed the base's logo, and that removal wins even though current had switched to
    // another logo.
    EXPECT_EQ(EditRecipe::rebase(edited, base, current).logoAsset, std::nullopt);

    base = edited = current = EditRecipe();
    edited.backgroundAsset = QStringLiteral("P.png");
    EXPECT_EQ(EditRecipe::rebase(edited, base, current).backgroundAsset, QStringLiteral("P.png"));
}

TEST(RecipeRebaseTests, ResultIsNotValidatedAndBadInputFallsBack)
{
    EditRecipe base, edited, current;
    edited.scale = 7;
    // A scale of 7 is kept as it is, because rebase does not check ranges.
    EXPECT_EQ(EditRecipe::rebase(edited, base, current).scale, 7);

    // An edit that cannot be encoded cannot be merged: the edit itself comes back.
    edited = EditRecipe();
    edited.shadow = std::nan("");
    const EditRecipe fallback = EditRecipe::rebase(edited, base, current);
    // The NaN shadow survives, showing that the edit itself was returned rather than a merge.
    EXPECT_TRUE(std::isnan(fallback.shadow));
}

TEST(RecipeRebaseTests, ChangedFields)
{
    EditRecipe a, b;
    EXPECT_TRUE(a.changedFields(b).isEmpty());
    b.caption = QStringLiteral("Sale");
    b.captionIsLight = true;
    // Setting two fields reports exactly those two names.
    EXPECT_EQ(a.changedFields(b), (QSet<QString> { "caption", "captionIsLight" }));

    EditRecipe withPicture;
    withPicture.backgroundAsset = QStringLiteral("P.png");
    EXPECT_EQ(withPicture.changedFields(EditRecipe()), QSet<QString> { "backgroundAsset" });

    EditRecipe broken;
    broken.exposure = std::nan("");
    // A NaN exposure makes all 17 fields count as changed, not only exposure.
    EXPECT_EQ(broken.changedFields(EditRecipe()).size(), 17);
}
