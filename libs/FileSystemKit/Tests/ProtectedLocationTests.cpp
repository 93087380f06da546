/*
 * Uses GoogleTest to check the raw-value round trips and containment inside a temporary fake home.
 * It also checks the fixed mount roots and how DocumentsFolder::standard and resolvedPath spell
 * paths. The containment cases create real folders and a symbolic link, so resolvedPath has
 * something on disk to follow.
 */
#include "DocumentsFolder.h"
#include "ProtectedLocation.h"
#include "ResolvedPath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using FileSystemKit::DocumentsFolder;
using FileSystemKit::ProtectedLocation;
using FileSystemKit::protectedLocationContaining;

namespace {

// Gives the raw value or "none", so a failing EXPECT_EQ prints a readable name.
std::string describe(std::optional<ProtectedLocation> location)
{
    return location ? FileSystemKit::toString(*location).toStdString() : "none";
}

} // namespace

TEST(ProtectedLocationTests, RawValuesRoundTripAndRejectOthers)
{
    for (auto location : { ProtectedLocation::desktop, ProtectedLocation::documents, ProtectedLocation::downloads,
             ProtectedLocation::iCloudDrive, ProtectedLocation::volume })
        EXPECT_EQ(FileSystemKit::protectedLocationFromString(FileSystemKit::toString(location)), location);
    EXPECT_EQ(FileSystemKit::toString(ProtectedLocation::iCloudDrive), "iCloudDrive");
    // Raw values are case-sensitive, and the capitalised user-folder name is not a
    // protected-location value.
    EXPECT_FALSE(FileSystemKit::protectedLocationFromString("Documents"));
    EXPECT_EQ(DocumentsFolder::locationFromString("Movies"), DocumentsFolder::Location::movies);
    EXPECT_FALSE(DocumentsFolder::locationFromString("movies"));
}

TEST(ProtectedLocationTests, ContainmentInsideAFakeHome)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString home = temporary.filePath("home");
    // DocumentsOld and Pictures exist, so their cases test a prefix sibling and an unprotected
    // folder rather than a missing one.
    for (const char* folder : { "Desktop/Notes", "Documents/Corvia", "DocumentsOld", "Downloads", "Pictures",
             "Library/Mobile Documents/Shared" })
        ASSERT_TRUE(QDir().mkpath(home + '/' + folder));
    // The link leads from unprotected Pictures into Desktop, so its case passes only if resolution
    // follows the link.
    ASSERT_TRUE(QFile::link(home + "/Desktop/Notes", home + "/Pictures/link-to-notes"));

    // Each path is appended to home after a slash. The empty path gives home itself, which lies in
    // no protected place. The nonexistent .corvialibrary still counts as inside Documents because
    // its existing parent is resolved.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        { "Documents", "documents" },
        { "Documents/Corvia", "documents" },
        { "Documents/Corvia/Not Yet Created.corvialibrary", "documents" },
        { "Documents/", "documents" },
        { "Pictures/../Documents/Corvia", "documents" },
        { "DocumentsOld", "none" },
        { "documents", "none" },
        { "Desktop/Notes", "desktop" },
        { "Pictures/link-to-notes", "desktop" },
        { "Downloads", "downloads" },
        { "Library/Mobile Documents/Shared", "iCloudDrive" },
        { "Pictures", "none" },
        { "", "none" },
    };
    // Streaming item.path names the failing case in the output.
    for (const auto& item : cases)
        EXPECT_EQ(describe(protectedLocationContaining(home + '/' + item.path, home)), item.expected) << item.path;

    // A home given through a link resolves to the same places.
    ASSERT_TRUE(QFile::link(home, temporary.filePath("home-link")));
    // The path is spelled through the real home while the home is given through the link; both
    // resolve to the same folders.
    EXPECT_EQ(describe(protectedLocationContaining(home + "/Documents/Corvia", temporary.filePath("home-link"))),
        "documents");
}

TEST(ProtectedLocationTests, VolumesAndOtherSystemPaths)
{
    // The home does not exist and resolves to itself under the root; the mount roots do not depend
    // on it.
    EXPECT_EQ(describe(protectedLocationContaining("/Volumes/Backup/Photos", "/nonexistent-home")), "volume");
    EXPECT_EQ(describe(protectedLocationContaining("/media/ann/USB", "/nonexistent-home")), "volume");
    // /mediaplayer shares a prefix with /media but is not under it.
    EXPECT_EQ(describe(protectedLocationContaining("/mediaplayer", "/nonexistent-home")), "none");
    EXPECT_EQ(describe(protectedLocationContaining("/usr/share", "/nonexistent-home")), "none");
}

TEST(DocumentsFolderTests, StandardFolderOfAnotherHomeUsesConventionalNames)
{
    // This home is not the current user's, so the conventional names apply; the second call shows
    // the home cleaned of ".", ".." and its trailing slash.
    EXPECT_EQ(DocumentsFolder::standard("Corvia", DocumentsFolder::Location::documents, "/srv/home/ann"),
        "/srv/home/ann/Documents/Corvia");
    EXPECT_EQ(DocumentsFolder::standard("Clips", DocumentsFolder::Location::movies, "/srv/home/ann/./x/../"),
        "/srv/home/ann/Movies/Clips");
}

TEST(DocumentsFolderTests, StandardFolderOfThisUserFollowsTheDesktopConfiguration)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Skips when no Documents folder is configured or it is the home itself, the cases where
    // userFolder falls back to the conventional name.
    if (documents.isEmpty() || FileSystemKit::resolvedPath(documents) == FileSystemKit::resolvedPath(QDir::homePath()))
        GTEST_SKIP() << "no Documents folder configured";
    EXPECT_EQ(DocumentsFolder::standard("Corvia", DocumentsFolder::Location::documents, QDir::homePath()),
        QDir::cleanPath(documents + "/Corvia"));
}

TEST(ResolvedPathTests, SpellingsOfOnePlaceAgree)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString real = temporary.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, temporary.filePath("alias")));
    // Taken from resolvedPath itself, so links inside the temporary folder's own path resolve the
    // same way in both.
    const QString expected = FileSystemKit::resolvedPath(real + "/missing/child");
    for (const QString& spelling :
        { temporary.filePath("alias/missing/child"), real + "/missing/child/", real + "/./missing/x/../child" })
        EXPECT_EQ(FileSystemKit::resolvedPath(spelling), expected) << spelling.toStdString();
    // All spellings could agree on a wrong answer, so this also checks that the existing part
    // keeps the name real and the missing part is kept as written.
    EXPECT_TRUE(expected.endsWith("/real/missing/child"));
}
