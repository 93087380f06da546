#pragma once

#include "CanvasPreset.h"
#include "PhotoBackground.h"
#include "PhotoPoint.h"
#include "PixelSize.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvia {

// Everything that turns one photo into a finished product image, as a plain value: the
// background behind the cut-out subject, the canvas, where and how large the subject sits,
// light and colour, a caption and a logo. It knows nothing about pixels; the image processor
// interprets it. Coordinates are unit coordinates with y measured from the top.
struct EditRecipe {
    PhotoBackground background = PhotoBackground::original;
    // Asset file name of the picture used when `background` is `image`.
    std::optional<QString> backgroundAsset;
    PixelSize canvas { 2048, 2048 };
    CanvasPreset preset = CanvasPreset::square;
    // Multiplies the size at which the subject just fits the canvas.
    double scale = 0.85;
    // The subject's centre.
    PhotoPoint position { 0.5, 0.5 };
    double shadow = 0;
    // In EV stops.
    double exposure = 0;
    // A factor: 1 leaves colours unchanged.
    double saturation = 1;
    // Shifts the white point by 2000 K per unit.
    double warmth = 0;
    double sharpness = 0;
    double noiseReduction = 0;
    QString caption;
    // A fraction of the canvas width.
    double captionSize = 0.055;
    // The centre of the caption's baseline.
    PhotoPoint captionPosition { 0.5, 0.9 };
    bool captionIsLight = false;
    std::optional<QString> logoAsset;
    // A fraction of the canvas width.
    double logoSize = 0.18;
    // The logo's centre.
    PhotoPoint logoPosition { 0.85, 0.12 };

    static constexpr int maximumCaptionLength = 160;

    // Returns the recipe unchanged when every value is in range. Checks, in this order: the
    // canvas sides (64...4096, else PhotoError::invalidDimensions); that every number is
    // finite; each field's closed range in declaration order; a caption of at most 160
    // user-perceived characters. Any failure after the canvas check throws
    // PhotoError::invalidRecipe. Asset names are not checked here.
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
