/*
 * Checks EditRecipe against tables of cases: which check validated() reports first and the closed
 * range of each field, the JSON written for a default recipe, round trips with optional assets,
 * decoding failures, refusal to encode non-finite numbers, and how PixelSize::limited shrinks a
 * size. Each table case starts from a default recipe or its JSON and changes one thing.
 */
#include "EditRecipe.h"
#include "PhotoError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using corvia::EditRecipe;
using corvia::PhotoError;
using nlohmann::json;

// NaN must fail every range check, since every comparison with it is false.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

namespace {

// Runs validated() and names the outcome: "valid", "invalidDimensions" or "invalidRecipe".
std::string outcome(const EditRecipe& recipe)
{
    try {
        recipe.validated();
        return "valid";
    } catch (const PhotoError& error) {
        // Only invalidDimensions is told apart; any other PhotoError counts as invalidRecipe.
        return error == PhotoError::invalidDimensions() ? "invalidDimensions" : "invalidRecipe";
    }
}

// Builds captions of an exact length; a count of 0 or less gives an empty string.
QString repeated(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(EditRecipeTests, ValidationOrderAndClosedRanges)
{
    // Each case is a name, a change applied to a default recipe, and the outcome it must give.
    const struct {
        const char* name;
        std::function<void(EditRecipe&)> change;
        const char* expected;
    } cases[] = {
        { "default", [](EditRecipe&) {}, "valid" },
        { "canvas 64x4096",
            [](EditRecipe& r) {
                r.canvas = { 64, 4096 };
            },
            "valid" },
        { "canvas 63x100",
            [](EditRecipe& r) {
                r.canvas = { 63, 100 };
            },
            "invalidDimensions" },
        { "canvas 100x4097",
            [](EditRecipe& r) {
                r.canvas = { 100, 4097 };
            },
            "invalidDimensions" },
        { "canvas -1x100",
            [](EditRecipe& r) {
                r.canvas = { -1, 100 };
            },
            "invalidDimensions" },
        { "canvas checked first",
            [](EditRecipe& r) {
                // The canvas is too small and scale and exposure are out of range too, yet
                // invalidDimensions is reported, so the canvas is checked before the other fields.
                r.canvas = { 10, 10 };
                r.scale = 9;
                r.exposure = notANumber;
            },
            "invalidDimensions" },
        { "scale 0.1", [](EditRecipe& r) { r.scale = 0.1; }, "valid" },
        { "scale 2", [](EditRecipe& r) { r.scale = 2; }, "valid" },
        { "scale 0.0999", [](EditRecipe& r) { r.scale = 0.0999; }, "invalidRecipe" },
        { "noise 0.1", [](EditRecipe& r) { r.noiseReduction = 0.1; }, "valid" },
        { "noise 0.11", [](EditRecipe& r) { r.noiseReduction = 0.11; }, "invalidRecipe" },
        { "exposure -2", [](EditRecipe& r) { r.exposure = -2; }, "valid" },
        { "exposure infinite", [](EditRecipe& r) { r.exposure = INFINITY; }, "invalidRecipe" },
        { "position.x NaN", [](EditRecipe& r) { r.position.x = notANumber; }, "invalidRecipe" },
        { "logo position y 1.01", [](EditRecipe& r) { r.logoPosition.y = 1.01; }, "invalidRecipe" },
        { "caption size 0.02", [](EditRecipe& r) { r.captionSize = 0.02; }, "valid" },
        { "logo size 0.04", [](EditRecipe& r) { r.logoSize = 0.04; }, "invalidRecipe" },
        { "warmth -1", [](EditRecipe& r) { r.warmth = -1; }, "valid" },
        { "saturation 2.01", [](EditRecipe& r) { r.saturation = 2.01; }, "invalidRecipe" },
        { "caption 160", [](EditRecipe& r) { r.caption = repeated("a", 160); }, "valid" },
        { "caption 161", [](EditRecipe& r) { r.caption = repeated("a", 161); }, "invalidRecipe" },
        { "caption 160 emoji", [](EditRecipe& r) { r.caption = repeated(QStringLiteral("\U0001F44D\U0001F3FD"), 160); },
            "valid" },
        { "caption 161 emoji", [](EditRecipe& r) { r.caption = repeated(QStringLiteral("\U0001F600"), 161); },
            "invalidRecipe" },
        { "image without picture", [](EditRecipe& r) { r.background = corvia::PhotoBackground::image; }, "valid" },
        // With the cases above, both bounds of every range and a value just beyond each.
        { "canvas 4096x4096",
            [](EditRecipe& r) {
                // 4096 is the upper canvas bound on both sides at once; 64 and 4097 mark the other
                // edges.
                r.canvas = { 4096, 4096 };
            },
            "valid" },
        { "canvas 64x63",
            [](EditRecipe& r) {
                // The lower bound applies to height as well as width.
                r.canvas = { 64, 63 };
            },
            "invalidDimensions" },
        { "scale 2.01", [](EditRecipe& r) { r.scale = 2.01; }, "invalidRecipe" },
        { "position (0, 1)",
            [](EditRecipe& r) {
                // Positions lie in the closed range 0 to 1 on both axes.
                r.position = { 0, 1 };
            },
            "valid" },
        { "position x -0.01", [](EditRecipe& r) { r.position.x = -0.01; }, "invalidRecipe" },
        { "shadow 1", [](EditRecipe& r) { r.shadow = 1; }, "valid" },
        { "shadow 1.01", [](EditRecipe& r) { r.shadow = 1.01; }, "invalidRecipe" },
        { "shadow -0.01", [](EditRecipe& r) { r.shadow = -0.01; }, "invalidRecipe" },
        { "exposure 2", [](EditRecipe& r) { r.exposure = 2; }, "valid" },
        { "exposure 2.01", [](EditRecipe& r) { r.exposure = 2.01; }, "invalidRecipe" },
        { "exposure -2.01", [](EditRecipe& r) { r.exposure = -2.01; }, "invalidRecipe" },
        { "saturation 0", [](EditRecipe& r) { r.saturation = 0; }, "valid" },
        { "saturation 2", [](EditRecipe& r) { r.saturation = 2; }, "valid" },
        { "saturation -0.01", [](EditRecipe& r) { r.saturation = -0.01; }, "invalidRecipe" },
        { "warmth 1", [](EditRecipe& r) { r.warmth = 1; }, "valid" },
        { "warmth 1.01", [](EditRecipe& r) { r.warmth = 1.01; }, "invalidRecipe" },
        { "warmth -1.01", [](EditRecipe& r) { r.warmth = -1.01; }, "invalidRecipe" },
        { "sharpness 2", [](EditRecipe& r) { r.sharpness = 2; }, "valid" },
        { "sharpness 2.01", [](EditRecipe& r) { r.sharpness = 2.01; }, "invalidRecipe" },
        { "sharpness -0.01", [](EditRecipe& r) { r.sharpness = -0.01; }, "invalidRecipe" },
        { "noise -0.001", [](EditRecipe& r) { r.noiseReduction = -0.001; }, "invalidRecipe" },
        { "caption size 0.15", [](EditRecipe& r) { r.captionSize = 0.15; }, "valid" },
        { "caption size 0.151", [](EditRecipe& r) { r.captionSize = 0.151; }, "invalidRecipe" },
        { "caption size 0.019", [](EditRecipe& r) { r.captionSize = 0.019; }, "invalidRecipe" },
        { "caption position (1, 0)",
            [](EditRecipe& r) {
                // Caption positions share the closed 0 to 1 range.
                r.captionPosition = { 1, 0 };
            },
            "valid" },
        { "caption position x 1.01", [](EditRecipe& r) { r.captionPosition.x = 1.01; }, "invalidRecipe" },
        { "logo size 0.05", [](EditRecipe& r) { r.logoSize = 0.05; }, "valid" },
        { "logo size 0.5", [](EditRecipe& r) { r.logoSize = 0.5; }, "valid" },
        { "logo size 0.51", [](EditRecipe& r) { r.logoSize = 0.51; }, "invalidRecipe" },
        { "logo position (0, 0)",
            [](EditRecipe& r) {
                // Logo positions use the same range; the 0.04 and 0.05 logo size cases mark the
                // lower edge of its size.
                r.logoPosition = { 0, 0 };
            },
            "valid" },
        { "logo position x -0.01", [](EditRecipe& r) { r.logoPosition.x = -0.01; }, "invalidRecipe" },
        { "negative infinity", [](EditRecipe& r) { r.warmth = -INFINITY; }, "invalidRecipe" },
        { "caption position y NaN", [](EditRecipe& r) { r.captionPosition.y = notANumber; }, "invalidRecipe" },
    };
    // A fresh recipe for each case, so changes never add up across cases.
    for (const auto& c : cases) {
        EditRecipe recipe;
        c.change(recipe);
        EXPECT_EQ(outcome(recipe), c.expected) << c.name;
    }
}

// What a new photo starts with, as its record stores it.
TEST(EditRecipeTests, DefaultRecipeAsWritten)
{
    // The emoji caption cases above show that 160 two-code-point clusters pass while 161 single
    // code points fail, so length is counted per cluster, not per code point or UTF-16 unit.
    const json expected = json::parse(R"({
        "background": "original", "canvas": { "width": 2048, "height": 2048 }, "preset": "square",
        "scale": 0.85, "position": { "x": 0.5, "y": 0.5 }, "shadow": 0,
        "exposure": 0, "saturation": 1, "warmth": 0, "sharpness": 0, "noiseReduction": 0,
        "caption": "", "captionSize": 0.055, "captionPosition": { "x": 0.5, "y": 0.9 }, "captionIsLight": false,
        "logoSize": 0.18, "logoPosition": { "x": 0.85, "y": 0.12 }
    })");
    // The record must hold exactly these keys and values, no more.
    EXPECT_EQ(json(EditRecipe()), expected);
}

TEST(EditRecipeTests, CodingRoundTripAndOptionalAssets)
{
    const json encoded = EditRecipe();
    // 17 is the key count of the JSON above; the two asset keys are left out when unset, not
    // written as null.
    EXPECT_EQ(encoded.size(), 17u);
    EXPECT_FALSE(encoded.contains("backgroundAsset"));
    EXPECT_FALSE(encoded.contains("logoAsset"));
    EXPECT_EQ(json::parse(encoded.dump()).get<EditRecipe>(), EditRecipe());

    EditRecipe full;
    full.background = corvia::PhotoBackground::image;
    full.backgroundAsset = QStringLiteral("A.png");
    full.logoAsset = QStringLiteral("B.png");
    full.caption = QStringLiteral("Summer sale \u2014 \U0001F31E");
    full.captionIsLight = true;
    full.canvas = { 1080, 1350 };
    full.preset = corvia::CanvasPreset::portrait;
    full.position = { 0.25, 0.75 };
    EXPECT_EQ(json::parse(json(full).dump()).get<EditRecipe>(), full);
    // assets() collects only the asset names that are set; a default recipe has none.
    EXPECT_EQ(full.assets(), (QSet<QString> { "A.png", "B.png" }));
    EXPECT_TRUE(EditRecipe().assets().isEmpty());

    json withNulls = encoded;
    withNulls["backgroundAsset"] = nullptr;
    withNulls["logoAsset"] = nullptr;
    withNulls["somethingNew"] = 3;
    // Null asset keys read as unset and unknown keys are ignored.
    EXPECT_EQ(withNulls.get<EditRecipe>(), EditRecipe());
}

TEST(EditRecipeTests, MalformedJsonFailsToDecode)
{
    const json good = EditRecipe();
    const struct {
        const char* name;
        std::function<void(json&)> change;
    } cases[] = {
        { "missing shadow", [](json& j) { j.erase("shadow"); } },
        { "missing caption", [](json& j) { j.erase("caption"); } },
        { "unknown background", [](json& j) { j["background"] = "plaid"; } },
        { "unknown preset", [](json& j) { j["preset"] = "Square"; } },
        { "scale as string", [](json& j) { j["scale"] = "0.85"; } },
        { "captionIsLight as number", [](json& j) { j["captionIsLight"] = 1; } },
        { "canvas without height", [](json& j) { j["canvas"].erase("height"); } },
        { "non-integer width", [](json& j) { j["canvas"]["width"] = 100.5; } },
        { "position without y", [](json& j) { j["position"].erase("y"); } },
        { "asset as number", [](json& j) { j["logoAsset"] = 7; } },
        { "not an object", [](json& j) { j = json::array(); } },
    };
    // Each case breaks one part of otherwise valid JSON, and any exception counts as a failure.
    for (const auto& c : cases) {
        json broken = good;
        c.change(broken);
        EXPECT_THROW(broken.get<EditRecipe>(), std::exception) << c.name;
    }
    // Unknown names decode to an empty optional; names are matched exactly, as the "Square" preset
    // case shows.
    EXPECT_FALSE(corvia::fromString<corvia::PhotoBackground>(QStringLiteral("plaid")));
    EXPECT_EQ(corvia::fromString<corvia::PhotoBackground>(QStringLiteral("lilac")), corvia::PhotoBackground::lilac);
}

TEST(EditRecipeTests, EncodingRefusesNonFiniteNumbers)
{
    EditRecipe recipe;
    recipe.shadow = std::nan("");
    // Encoding throws instead of writing a non-number into the record.
    EXPECT_THROW(static_cast<void>(json(recipe)), Platform::EncodingError);
}

TEST(EditRecipeTests, LimitedSizeShrinksButNeverToZero)
{
    const struct {
        corvia::PixelSize size;
        int maximum;
        corvia::PixelSize expected;
    } cases[] = {
        { { 2048, 1536 }, 1024, { 1024, 768 } },
        { { 100, 50 }, 1024, { 100, 50 } },
        { { 4096, 64 }, 512, { 512, 8 } },
        { { 3000, 1 }, 100, { 100, 1 } },
        { { 0, 0 }, 100, { 1, 1 } },
        { { 3, 1 }, 2, { 2, 1 } },
    };
    // Sizes keep their aspect ratio when shrunk to the maximum (2048x1536 at 1024 gives 1024x768)
    // and are never enlarged. Each side stays at least 1, so 3000x1 at 100 gives 100x1 and 0x0
    // gives 1x1.
    for (const auto& c : cases)
        EXPECT_EQ(c.size.limited(c.maximum), c.expected) << c.size.width << "x" << c.size.height;
}
