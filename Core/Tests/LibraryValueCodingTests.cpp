/*
 * Checks the JSON coding of library values. A round trip must keep every field, dates are written
 * as seconds from a reference time, and empty lists and default settings are always written.
 * Missing optional keys take defaults, bad settings values fall back to defaults, and missing
 * required keys or malformed values make decoding throw.
 */
#include "PhotoLibrary.h"
#include "UuidText.h"
#include "ValueCoding.h"

#include <gtest/gtest.h>

using namespace corvia;
using nlohmann::json;

namespace {

// The default recipe's JSON, reused where a valid recipe is needed.
json recipeJson()
{
    return json(EditRecipe());
}

// A project with only its required keys, so each test can remove or replace one of them.
json projectJson()
{
    return json { { "id", "6F1D8B9A-0C44-4E8B-9A55-2B1B7E0C3D21" }, { "name", "Mug" },
        { "originalAsset", "original.png" },
        { "edit", { { "workingAsset", "working.png" }, { "recipe", recipeJson() } } } };
}

// Any exception counts as a failed decode.
template <typename T> bool decodes(const json& value)
{
    try {
        (void)value.get<T>();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TEST(LibraryValueCodingTests, RoundTripKeepsEveryFieldAndDatesAsReferenceSeconds)
{
    PhotoProject photo(
        QUuid::createUuid(), "Mug", "original.png", QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 250), Qt::UTC));
    // Two updates and one undo leave an undo entry, a redo entry without a cutout, and the first
    // edit's cutout in the current edit.
    photo.update({ "working.png", "cutout.png", EditRecipe() });
    photo.update({ "working.png", std::nullopt, EditRecipe() });
    photo.undo();
    PhotoLibrary library;
    library.revision = 7;
    library.projects = { photo };
    library.templates = { PhotoTemplate {
        QUuid::createUuid(), "Look", EditRecipe(), QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC) } };
    library.settings = { PhotoExportFormat::jpeg, library.templates[0].id };

    const json encoded = library;
    // The template was created one minute after the reference time, so it is written as 60
    // seconds.
    EXPECT_EQ(encoded["templates"][0]["created"], 60.0) << "seconds since 2001-01-01";
    // The 250 milliseconds are kept as a quarter second.
    EXPECT_DOUBLE_EQ(encoded["projects"][0]["created"].get<double>(), 731326830.25);
    EXPECT_EQ(encoded["settings"]["newPhotoTemplate"], Platform::uuidText(library.templates[0].id).toStdString());
    EXPECT_TRUE(encoded["projects"][0]["undoHistory"].is_array());
    EXPECT_EQ(encoded["projects"][0]["edit"]["cutoutAsset"], "cutout.png");
    // An unset cutout is left out of the snapshot rather than written as null.
    EXPECT_FALSE(encoded["projects"][0]["redoHistory"][0].contains("cutoutAsset")) << "absent, not null";

    EXPECT_EQ(json::parse(encoded.dump()).get<PhotoLibrary>(), library);
}

TEST(LibraryValueCodingTests, EmptyListsAndDefaultSettingsAreStillWritten)
{
    // Empty lists and default settings are written out; an unset new-photo template is left out.
    const json encoded = PhotoLibrary();
    EXPECT_EQ(encoded,
        json::parse(R"({"projects":[],"revision":0,"settings":{"exportFormat":"png"},"templates":[],"version":1})"));
    const json photo = PhotoProject(QUuid::createUuid(), "Mug", "o.png", QDateTime::currentDateTimeUtc());
    EXPECT_EQ(photo["undoHistory"], json::array());
    EXPECT_EQ(photo["redoHistory"], json::array());
}

TEST(LibraryValueCodingTests, MissingKeysTakeTheirDefaults)
{
    // Only the version is required; every other library key takes its default.
    const PhotoLibrary minimal = json { { "version", 1 } }.get<PhotoLibrary>();
    EXPECT_EQ(minimal, PhotoLibrary());

    const PhotoProject project = projectJson().get<PhotoProject>();
    // A missing creation time becomes distantPast, which is written back as a plain number.
    EXPECT_EQ(project.created, distantPast());
    EXPECT_DOUBLE_EQ(json(project)["created"].get<double>(), -63114076800.0);
    EXPECT_TRUE(project.undoHistory.isEmpty());
    EXPECT_FALSE(project.edit.cutoutAsset);

    const PhotoTemplate item = json {
        { "id", "6F1D8B9A-0C44-4E8B-9A55-2B1B7E0C3D21" }, { "name", "Look" }, { "recipe", recipeJson() }
    }.get<PhotoTemplate>();
    EXPECT_EQ(item.created, distantPast());
}

TEST(LibraryValueCodingTests, SettingsSwallowBadValues)
{
    const QUuid id = *Platform::uuidFromText("6F1D8B9A-0C44-4E8B-9A55-2B1B7E0C3D21");
    // Each case is settings JSON and the settings it must decode to; bad values fall back to their
    // defaults instead of failing.
    const struct {
        const char* json;
        PhotoSettings expected;
    } cases[] = {
        { R"({})", {} },
        { R"({"exportFormat":"jpeg"})", { PhotoExportFormat::jpeg, std::nullopt } },
        { R"({"exportFormat":"gif"})", {} },
        { R"({"exportFormat":7,"newPhotoTemplate":"6f1d8b9a-0c44-4e8b-9a55-2b1b7e0c3d21"})",
            { PhotoExportFormat::png, id } },
        { R"({"exportFormat":"jpeg","newPhotoTemplate":"not an id"})", { PhotoExportFormat::jpeg, std::nullopt } },
        { R"({"newPhotoTemplate":42,"other":true})", {} },
    };
    for (const auto& item : cases)
        EXPECT_EQ(json::parse(item.json).get<PhotoSettings>(), item.expected) << item.json;
    // Settings must still be an object, otherwise decoding throws.
    EXPECT_FALSE(decodes<PhotoSettings>(json::array()));
    EXPECT_FALSE(decodes<PhotoSettings>("png"));
}

TEST(LibraryValueCodingTests, RequiredKeysAndMalformedValuesFail)
{
    const auto without = [](json value, const char* key) {
        value.erase(key);
        return value;
    };
    const auto with = [](json value, const char* key, json replacement) {
        value[key] = std::move(replacement);
        return value;
    };
    EXPECT_TRUE(decodes<PhotoProject>(projectJson()));
    // Each of these four keys is required on its own.
    for (const char* key : { "id", "name", "originalAsset", "edit" })
        EXPECT_FALSE(decodes<PhotoProject>(without(projectJson(), key))) << key;
    EXPECT_FALSE(decodes<PhotoProject>(with(projectJson(), "created", "yesterday")));
    EXPECT_FALSE(decodes<PhotoProject>(with(projectJson(), "undoHistory", json::object())));
    EXPECT_FALSE(decodes<PhotoProject>(with(projectJson(), "id", "not an id")));
    // A snapshot needs its working asset, and a cutout, when present, must be a string.
    EXPECT_FALSE(decodes<EditSnapshot>(json { { "recipe", recipeJson() } }));
    EXPECT_FALSE(
        decodes<EditSnapshot>(json { { "workingAsset", "w.png" }, { "recipe", recipeJson() }, { "cutoutAsset", 3 } }));

    const json library = { { "version", 1 } };
    // Unlike the other library keys, version has no default.
    EXPECT_FALSE(decodes<PhotoLibrary>(json::object())) << "version is required";
    EXPECT_FALSE(decodes<PhotoLibrary>(with(library, "version", "1")));
    EXPECT_FALSE(decodes<PhotoLibrary>(with(library, "revision", 1.5)));
    EXPECT_FALSE(decodes<PhotoLibrary>(with(library, "projects", json::object())));
    EXPECT_FALSE(decodes<PhotoLibrary>(with(library, "settings", "png")));
    // Unknown keys are ignored.
    EXPECT_TRUE(decodes<PhotoLibrary>(with(library, "unknown", true)));
    EXPECT_EQ(with(library, "version", 2).get<PhotoLibrary>().version, 2) << "decoding makes no range checks";
}
