/*
 * Validates, compares, merges and JSON-codes edit recipes. Comparison and merging work on the
 * key-to-value map that to_json produces, so a field's name here is its JSON key. changedKeys
 * finds the keys that differ between two maps, and rebase copies those keys from an edited recipe
 * onto the current one before decoding the result back. A recipe that cannot be encoded becomes an
 * empty map, so comparing against it still runs. A merge that cannot be decoded falls back to the
 * edited recipe.
 */
#include "EditRecipe.h"

#include "Graphemes.h"
#include "JsonCoding.h"
#include "PhotoError.h"

namespace corvia {

namespace {

using nlohmann::json;

// A missing key and a null both mean no asset, matching to_json, which leaves the key out when
// there is none; any other value must be a string.
std::optional<QString> decodeAsset(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return Platform::decodeString(*it, key);
}

// Unlike an asset, every number is required.
double decodeNumber(const json& object, const char* key)
{
    return Platform::decodeDouble(Platform::requireKey(object, key), key);
}

// The recipe as a key-to-value map, or an empty map when it cannot be encoded.
json fieldMap(const EditRecipe& recipe)
{
    try {
        return json(recipe);
    } catch (const std::exception&) {
        return json::object();
    }
}

// Symmetric: a key counts when its values differ or when it is present on one side only. Example:
// a = {scale: 1, caption: "x"} and b = {scale: 2, logoAsset: "l"} give {scale, caption,
// logoAsset}.
QSet<QString> changedKeys(const json& a, const json& b)
{
    QSet<QString> keys;
    for (const auto& [key, value] : a.items()) {
        const auto other = b.find(key);
        if (other == b.end() || *other != value)
            keys.insert(QString::fromStdString(key));
    }
    for (const auto& [key, value] : b.items())
        if (!a.contains(key))
            keys.insert(QString::fromStdString(key));
    return keys;
}

} // namespace

int characterCount(const QString& text)
{
    return Platform::graphemeCount(text);
}

EditRecipe EditRecipe::validated() const
{
    namespace field = RecipeFields;
    // The canvas is checked first so a bad size reports its own error rather than invalidRecipe.
    if (!field::canvas.contains(canvas))
        throw PhotoError::invalidDimensions();

    // The range checks also refuse every non-finite number: no range holds a NaN or an infinity.
    const bool inRanges = field::scale.contains(scale) && field::position.contains(position)
        && field::shadow.contains(shadow) && field::exposure.contains(exposure)
        && field::saturation.contains(saturation) && field::warmth.contains(warmth)
        && field::sharpness.contains(sharpness) && field::noiseReduction.contains(noiseReduction)
        && field::captionSize.contains(captionSize) && field::captionPosition.contains(captionPosition)
        && field::logoSize.contains(logoSize) && field::logoPosition.contains(logoPosition);
    if (!inRanges)
        throw PhotoError::invalidRecipe();

    // A caption has at least one UTF-16 unit per character, so a short one needs no counting.
    if (caption.size() > field::maximumCaptionLength && characterCount(caption) > field::maximumCaptionLength)
        throw PhotoError::invalidRecipe();
    return *this;
}

QSet<QString> EditRecipe::assets() const
{
    QSet<QString> names;
    if (backgroundAsset)
        names.insert(*backgroundAsset);
    if (logoAsset)
        names.insert(*logoAsset);
    return names;
}

// A three-way merge: fields changed between base and edited take the edited value, and all others
// keep current's. Example: base and current share scale 1, edited has scale 1.5, current alone has
// caption "Sale"; the result has scale 1.5 and caption "Sale".
EditRecipe EditRecipe::rebase(const EditRecipe& edited, const EditRecipe& base, const EditRecipe& current)
{
    if (edited == base)
        return current;
    const json editedMap = fieldMap(edited);
    json merged = fieldMap(current);
    for (const QString& key : changedKeys(editedMap, fieldMap(base))) {
        const std::string name = key.toStdString();
        // A key changed only by being absent from edited, such as an asset the edit removed, is
        // erased so the asset stays removed.
        if (editedMap.contains(name))
            merged[name] = editedMap[name];
        else
            merged.erase(name);
    }
    // If current could not be encoded, merged holds only the changed keys, and decoding then fails
    // on the missing required ones; the edited recipe is returned instead.
    try {
        return merged.get<EditRecipe>();
    } catch (const std::exception&) {
        return edited;
    }
}

// If one side cannot be encoded, its map is empty, so every key of the other side is reported.
QSet<QString> EditRecipe::changedFields(const EditRecipe& other) const
{
    return changedKeys(fieldMap(*this), fieldMap(other));
}

void to_json(json& object, const EditRecipe& recipe)
{
    using Platform::encodeDouble;
    object = json {
        { "background", recipe.background },
        { "canvas", recipe.canvas },
        { "preset", recipe.preset },
        { "scale", encodeDouble(recipe.scale, "scale") },
        { "position", recipe.position },
        { "shadow", encodeDouble(recipe.shadow, "shadow") },
        { "exposure", encodeDouble(recipe.exposure, "exposure") },
        { "saturation", encodeDouble(recipe.saturation, "saturation") },
        { "warmth", encodeDouble(recipe.warmth, "warmth") },
        { "sharpness", encodeDouble(recipe.sharpness, "sharpness") },
        { "noiseReduction", encodeDouble(recipe.noiseReduction, "noiseReduction") },
        { "caption", recipe.caption },
        { "captionSize", encodeDouble(recipe.captionSize, "captionSize") },
        { "captionPosition", recipe.captionPosition },
        { "captionIsLight", recipe.captionIsLight },
        { "logoSize", encodeDouble(recipe.logoSize, "logoSize") },
        { "logoPosition", recipe.logoPosition },
    };
    // Assets are written only when set, so an absent asset has no key rather than a null.
    if (recipe.backgroundAsset)
        object["backgroundAsset"] = *recipe.backgroundAsset;
    if (recipe.logoAsset)
        object["logoAsset"] = *recipe.logoAsset;
}

void from_json(const json& object, EditRecipe& recipe)
{
    if (!object.is_object())
        throw Platform::DecodingError(
            "Unable to decode the edit recipe: expected an object, found " + Platform::describeJsonType(object));
    // Decoding into a fresh recipe and moving it in at the end leaves the target unchanged when
    // any field throws. Values are not range-checked here; validated() does that.
    EditRecipe decoded;
    decoded.background = Platform::decodeRequired<PhotoBackground>(object, "background");
    decoded.backgroundAsset = decodeAsset(object, "backgroundAsset");
    decoded.canvas = Platform::decodeRequired<PixelSize>(object, "canvas");
    decoded.preset = Platform::decodeRequired<CanvasPreset>(object, "preset");
    decoded.scale = decodeNumber(object, "scale");
    decoded.position = Platform::decodeRequired<PhotoPoint>(object, "position");
    decoded.shadow = decodeNumber(object, "shadow");
    decoded.exposure = decodeNumber(object, "exposure");
    decoded.saturation = decodeNumber(object, "saturation");
    decoded.warmth = decodeNumber(object, "warmth");
    decoded.sharpness = decodeNumber(object, "sharpness");
    decoded.noiseReduction = decodeNumber(object, "noiseReduction");
    decoded.caption = Platform::decodeString(Platform::requireKey(object, "caption"), "caption");
    decoded.captionSize = decodeNumber(object, "captionSize");
    decoded.captionPosition = Platform::decodeRequired<PhotoPoint>(object, "captionPosition");
    decoded.captionIsLight = Platform::decodeBool(Platform::requireKey(object, "captionIsLight"), "captionIsLight");
    decoded.logoAsset = decodeAsset(object, "logoAsset");
    decoded.logoSize = decodeNumber(object, "logoSize");
    decoded.logoPosition = Platform::decodeRequired<PhotoPoint>(object, "logoPosition");
    recipe = std::move(decoded);
}

} // namespace corvia
