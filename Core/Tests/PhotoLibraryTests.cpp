/*
 * Tests PhotoLibrary::ordered and PhotoLibrary::validated. ordered returns a sorted copy and
 * leaves the source library untouched. Projects are sorted newest first and templates oldest
 * first, with ties broken on the upper-case identifier text. Undated entries, marked with
 * distantPast, get synthetic dates taken from their stored position before sorting. validated
 * throws a PhotoError whose kind reveals which check failed. The checks run in this order:
 * version, revision, duplicate ids within each kind, then the recipes of every snapshot and
 * template.
 */
#include "PhotoError.h"
#include "PhotoLibrary.h"
#include "UuidText.h"
#include "ValueCoding.h"

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Dereferences the parsed optional directly, so every literal passed here must be a well-formed
// identifier.
QUuid uuid(const char* text)
{
    return *Platform::uuidFromText(QString::fromLatin1(text));
}

PhotoProject photo(const char* id, const QDateTime& created)
{
    return PhotoProject(uuid(id), "Photo", "original.png", created);
}

PhotoTemplate look(const char* id, const QDateTime& created)
{
    return PhotoTemplate { uuid(id), "Look", EditRecipe(), created };
}

// Keeps only the first two characters of each id; the tests choose ids whose first two characters
// are distinct, so this is enough to read back the order.
QStringList projectIds(const PhotoLibrary& library)
{
    QStringList ids;
    for (const PhotoProject& project : library.projects)
        ids << Platform::uuidText(project.id).left(2);
    return ids;
}

QStringList templateIds(const PhotoLibrary& library)
{
    QStringList ids;
    for (const PhotoTemplate& item : library.templates)
        ids << Platform::uuidText(item.id).left(2);
    return ids;
}

// Maps the thrown kind to a short name; kinds the tests never expect all collapse into "other".
std::string validationOutcome(const PhotoLibrary& library)
{
    try {
        library.validated();
        return "valid";
    } catch (const PhotoError& error) {
        switch (error.kind()) {
        case PhotoError::Kind::unsupportedLibrary:
            return "unsupportedLibrary";
        case PhotoError::Kind::invalidDimensions:
            return "invalidDimensions";
        case PhotoError::Kind::invalidRecipe:
            return "invalidRecipe";
        default:
            return "other";
        }
    }
}

// A fixed UTC instant keeps every synthetic date in the expectations deterministic.
const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

} // namespace

TEST(PhotoLibraryTests, OrderingFillsUndatedProjectsBeforeNowInStoredOrder)
{
    PhotoLibrary library;
    library.projects = { photo("A1000000-0000-0000-0000-000000000000", distantPast()),
        photo("B1000000-0000-0000-0000-000000000000", now.addDays(-10)),
        photo("C1000000-0000-0000-0000-000000000000", distantPast()),
        photo("D1000000-0000-0000-0000-000000000000", distantPast()) };

    const PhotoLibrary ordered = library.ordered(now);
    EXPECT_EQ(projectIds(ordered), (QStringList { "A1", "C1", "D1", "B1" }));
    // Undated projects become now minus (stored index + 1) seconds: A1 at index 0 gets now−1 s, C1
    // at index 2 gets now−3 s, D1 at index 3 gets now−4 s. All of these sort ahead of B1, which is
    // ten days old.
    EXPECT_EQ(ordered.projects[0].created, now.addSecs(-1));
    EXPECT_EQ(ordered.projects[1].created, now.addSecs(-3)) << "the date comes from the index before sorting";
    EXPECT_EQ(ordered.projects[2].created, now.addSecs(-4));
    EXPECT_EQ(ordered.projects[3].created, now.addDays(-10));
    EXPECT_EQ(library.projects[0].created, distantPast()) << "the original value is unchanged";
}

TEST(PhotoLibraryTests, OrderingBreaksTiesOnUpperCaseIdentifierText)
{
    const QDateTime same = now.addDays(-1);
    PhotoLibrary library;
    // Lower-case input: the comparison uses the canonical upper-case text.
    library.projects = { photo("0f000000-0000-0000-0000-000000000000", same),
        photo("a0000000-0000-0000-0000-000000000000", same), photo("50000000-0000-0000-0000-000000000000", now) };
    library.templates
        = { look("a0000000-0000-0000-0000-000000000000", same), look("0f000000-0000-0000-0000-000000000000", same),
              look("50000000-0000-0000-0000-000000000000", same.addDays(-1)) };

    const PhotoLibrary ordered = library.ordered(now);
    // 50 is dated now, so it comes first. A0 and 0F share a date, and in upper-case text "A0…" is
    // greater than "0F…", so A0 precedes 0F.
    EXPECT_EQ(projectIds(ordered), (QStringList { "50", "A0", "0F" })) << "newest first, greater text first";
    // Templates run the other way: 50 is a day older, so it comes first. Among the tied pair, the
    // smaller text "0F…" comes before "A0…".
    EXPECT_EQ(templateIds(ordered), (QStringList { "50", "0F", "A0" })) << "oldest first, smaller text first";
}

TEST(PhotoLibraryTests, UndatedTemplatesSortAsSavedIn1970)
{
    PhotoLibrary library;
    library.templates
        = { look("B0000000-0000-0000-0000-000000000000", QDateTime(QDate(1970, 1, 1), QTime(0, 0, 5), Qt::UTC)),
              look("C0000000-0000-0000-0000-000000000000", distantPast()),
              look("A0000000-0000-0000-0000-000000000000", distantPast()) };
    const PhotoLibrary ordered = library.ordered(now);
    // The undated C0 and A0 are dated 1 s and 2 s after 1970, which places them before B0 at 5 s
    // while keeping their stored order.
    EXPECT_EQ(templateIds(ordered), (QStringList { "C0", "A0", "B0" }));
    EXPECT_EQ(ordered.templates[0].created, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    EXPECT_EQ(ordered.templates[1].created, QDateTime::fromSecsSinceEpoch(2, Qt::UTC));
}

TEST(PhotoLibraryTests, ValidationChecksVersionRevisionIdsThenRecipes)
{
    const auto withProjects = [](QList<PhotoProject> projects) {
        PhotoLibrary library;
        library.projects = std::move(projects);
        return library;
    };
    PhotoProject good = photo("10000000-0000-0000-0000-000000000000", now);
    PhotoProject oversizedUndo = photo("20000000-0000-0000-0000-000000000000", now);
    // The undo entry is a copy of the current edit with a 5000×5000 canvas, outside the allowed
    // dimensions.
    oversizedUndo.undoHistory.append(oversizedUndo.edit);
    oversizedUndo.undoHistory[0].recipe.canvas = { 5000, 5000 };
    PhotoProject badRedo = photo("30000000-0000-0000-0000-000000000000", now);
    badRedo.redoHistory.append(badRedo.edit);
    // A scale of 9 in the redo entry is outside the recipe's range, which exercises the redo
    // history as well as the undo history.
    badRedo.redoHistory[0].recipe.scale = 9;

    PhotoLibrary version2;
    version2.version = 2;
    PhotoLibrary negative;
    negative.revision = -1;
    PhotoLibrary twoTemplates;
    twoTemplates.templates
        = { look("10000000-0000-0000-0000-000000000000", now), look("10000000-0000-0000-0000-000000000000", now) };
    PhotoLibrary sharedAcrossKinds = withProjects({ good });
    sharedAcrossKinds.templates = { look("10000000-0000-0000-0000-000000000000", now) };
    PhotoLibrary badTemplate;
    badTemplate.templates = { look("40000000-0000-0000-0000-000000000000", now) };
    badTemplate.templates[0].recipe.exposure = 3;
    // Each copy also carries the oversized canvas. Expecting unsupportedLibrary shows that the
    // duplicate-id check runs before any recipe check.
    PhotoLibrary duplicateBeforeRecipe = withProjects({ oversizedUndo, oversizedUndo });

    const struct {
        const char* name;
        PhotoLibrary library;
        const char* expected;
    } cases[] = {
        { "empty", PhotoLibrary(), "valid" },
        { "version 2", version2, "unsupportedLibrary" },
        { "revision -1", negative, "unsupportedLibrary" },
        { "duplicate photos", withProjects({ good, good }), "unsupportedLibrary" },
        { "duplicates win over recipes", duplicateBeforeRecipe, "unsupportedLibrary" },
        { "duplicate templates", twoTemplates, "unsupportedLibrary" },
        { "photo and template share an id", sharedAcrossKinds, "valid" },
        { "undo snapshot canvas 5000", withProjects({ good, oversizedUndo }), "invalidDimensions" },
        { "redo snapshot out of range", withProjects({ badRedo }), "invalidRecipe" },
        { "template recipe out of range", badTemplate, "invalidRecipe" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(validationOutcome(item.library), item.expected) << item.name;
}

TEST(PhotoLibraryTests, ValidationIgnoresAssetsAndTheSettingsTemplate)
{
    PhotoLibrary library;
    library.settings.newPhotoTemplate = QUuid::createUuid();
    library.projects = { PhotoProject(QUuid::createUuid(), "", "", now) };
    // A valid library comes back equal to its input. Empty asset names, and a settings template id
    // that names no template, do not fail validation.
    EXPECT_EQ(library.validated(), library);
}
