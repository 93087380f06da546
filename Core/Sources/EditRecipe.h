#pragma once

#include "CanvasPreset.h"
#include "PhotoBackground.h"
#include "PhotoPoint.h"
#include "PixelSize.h"
#include "RecipeFields.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvia {

// Everything that turns one photo into a finished product image, as a plain value: the
// background behind the cut-out subject, the canvas, where and how large the subject sits,
// light and colour, a caption and a logo. It knows nothing about pixels; the image processor
// interprets it. Coordinates are unit coordinates with y measured from the top. The defaults
// and ranges of the adjustable fields are those of RecipeFields.
struct EditRecipe {
    PhotoBackground background = PhotoBackground::original;
    // Asset file name of the picture used when `background` is `image`.
    std::optional<QString> backgroundAsset;
    PixelSize canvas = RecipeFields::canvas.defaultValue;
    CanvasPreset preset = CanvasPreset::square;
    // Multiplies the size at which the subject just fits the canvas.
    double scale = RecipeFields::scale.defaultValue;
    // The subject's centre.
    PhotoPoint position = RecipeFields::position.defaultValue;
    double shadow = RecipeFields::shadow.defaultValue;
    // In EV stops.
    double exposure = RecipeFields::exposure.defaultValue;
    // A factor: 1 leaves colours unchanged.
    double saturation = RecipeFields::saturation.defaultValue;
    // Shifts the white point by 2000 K per unit.
    double warmth = RecipeFields::warmth.defaultValue;
    double sharpness = RecipeFields::sharpness.defaultValue;
    double noiseReduction = RecipeFields::noiseReduction.defaultValue;
    QString caption;
    // A fraction of the canvas width.
    double captionSize = RecipeFields::captionSize.defaultValue;
    // The centre of the caption's baseline.
    PhotoPoint captionPosition = RecipeFields::captionPosition.defaultValue;
    bool captionIsLight = false;
    std::optional<QString> logoAsset;
    // A fraction of the canvas width.
    double logoSize = RecipeFields::logoSize.defaultValue;
    // The logo's centre.
    PhotoPoint logoPosition = RecipeFields::logoPosition.defaultValue;

    // Returns the recipe unchanged when every value lies in the closed range of its RecipeFields
    // entry. The canvas is checked first (PhotoError::invalidDimensions); any other value out of
    // range, a non-finite number included, and a caption longer than the maximum in
    // user-perceived characters throw PhotoError::invalidRecipe. Asset names are not checked.
    EditRecipe validated() const;

    // The asset names the recipe references: zero, one or two of backgroundAsset and logoAsset.
    QSet<QString> assets() const;

    // `current` with every top-level field that differs between `base` and `edited` taken
    // from `edited` (a point or the canvas is taken whole; an asset removed in the edit is
    // removed). Returns `current` unchanged when `edited` equals `base`, and `edited` when
    // the merge cannot be decoded. The result is not validated.
    static EditRecipe rebase(const EditRecipe& edited, const EditRecipe& base, const EditRecipe& current);

    // The JSON keys whose values differ between this recipe and `other`. A recipe that cannot
    // be encoded (a non-finite number) has no keys, so every key of the other one counts.
    QSet<QString> changedFields(const EditRecipe& other) const;

    bool operator==(const EditRecipe&) const = default;
};

// Writing refuses non-finite numbers (Platform::EncodingError). Reading requires every key
// except the two assets, which may be missing or null; unknown keys are ignored; no range
// checks are made.
void to_json(nlohmann::json& json, const EditRecipe& recipe);
void from_json(const nlohmann::json& json, EditRecipe& recipe);

// The number of user-perceived characters (grapheme clusters) in `text`.
int characterCount(const QString& text);

} // namespace corvia
