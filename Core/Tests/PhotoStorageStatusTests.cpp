/*
 * Tests PhotoStorageStatus, AppTemporaryFolder, and the raw-name helpers. libraryDisplayPath
 * normalises the library path and shows the home folder as "~" only when home is a real ancestor
 * other than root. It hides the package extension unless the package exists on disk, and returns
 * nullopt when no library is set. isLibrary compares fully resolved paths, so trailing slashes,
 * dot components and symlinked folders all match the same package. The raw names of location and
 * brush mode are exact and case-sensitive.
 */
#include "AppTemporaryFolder.h"
#include "BrushStroke.h"
#include "PhotoStorageStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;

TEST(PhotoStorageStatusTests, DisplayPathAbbreviatesOnlyTheHomeFolder)
{
    const auto status = [](const QString& library) {
        // Only the library path varies between cases; the location and the numeric field are
        // fixed.
        return PhotoStorageStatus { PhotoLibraryLocation::device, 0, library };
    };
    // The path lies under a folder that does not exist, so the display drops the package extension
    // here, unlike the existing package in the next test.
    const QString package = "/nonexistent/ann/Documents/Corvia/Corvia Library.corvialibrary";
    const struct {
        const char* name;
        QString library;
        QString home;
        QString expected;
    } cases[] = {
        { "inside home", package, "/nonexistent/ann", "~/Documents/Corvia/Corvia Library" },
        { "home with trailing slash", package, "/nonexistent/ann/", "~/Documents/Corvia/Corvia Library" },
        { "directly in home", "/nonexistent/ann/Corvia Library.corvialibrary", "/nonexistent/ann", "~/Corvia Library" },
        { "home is only a prefix", package, "/nonexistent/an", "/nonexistent/ann/Documents/Corvia/Corvia Library" },
        { "root home never abbreviates", package, "/", "/nonexistent/ann/Documents/Corvia/Corvia Library" },
        { "dot components", "/nonexistent/ann/Documents/./x/../Corvia/Corvia Library.corvialibrary", "/nonexistent/ann",
            "~/Documents/Corvia/Corvia Library" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(status(item.library).libraryDisplayPath(item.home), item.expected) << item.name;

    // A default status has no library, so there is nothing to display.
    EXPECT_EQ(PhotoStorageStatus().libraryDisplayPath("/home/ann"), std::nullopt);
}

TEST(PhotoStorageStatusTests, DisplayPathOfAnExistingPackageShowsItsFileName)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString package = home.filePath("Documents/Corvia/Corvia Library.corvialibrary");
    ASSERT_TRUE(QDir().mkpath(package));
    const PhotoStorageStatus status { PhotoLibraryLocation::device, 0, package };
    EXPECT_EQ(status.libraryDisplayPath(home.path()), "~/Documents/Corvia/Corvia Library.corvialibrary");
}

TEST(PhotoStorageStatusTests, IsLibraryComparesResolvedPaths)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString package = temporary.filePath("Corvia/Corvia Library.corvialibrary");
    ASSERT_TRUE(QDir().mkpath(package));
    // The symlink gives a second spelling of the package's folder, which isLibrary must resolve to
    // the same target.
    ASSERT_TRUE(QFile::link(temporary.filePath("Corvia"), temporary.filePath("Shortcut")));
    const PhotoStorageStatus status { PhotoLibraryLocation::iCloud, 2, package };

    for (const QString& spelling :
        { package, package + "/", temporary.filePath("Corvia/./Corvia Library.corvialibrary"),
            temporary.filePath("Shortcut/Corvia Library.corvialibrary") })
        EXPECT_TRUE(status.isLibrary(spelling)) << spelling.toStdString();
    // Neither the folder containing the package nor a sibling package counts as the library.
    EXPECT_FALSE(status.isLibrary(temporary.filePath("Corvia")));
    EXPECT_FALSE(status.isLibrary(temporary.filePath("Corvia/Other.corvialibrary")));
    EXPECT_FALSE(PhotoStorageStatus().isLibrary(package)) << "no library opened yet";
}

TEST(PhotoStorageStatusTests, RawValuesOfLocationAndBrushMode)
{
    EXPECT_EQ(toString(PhotoLibraryLocation::iCloud), "iCloud");
    EXPECT_EQ(fromString<BrushMode>("heal"), BrushMode::heal);
    // Raw names must match exactly; a capitalised spelling is rejected rather than folded.
    EXPECT_EQ(fromString<BrushMode>("Heal"), std::nullopt);
    EXPECT_EQ(allCases<BrushMode>(), (std::array { BrushMode::erase, BrushMode::restore, BrushMode::heal }));
}

TEST(AppTemporaryFolderTests, IsThePrivateFolderNamedForTheApplication)
{
    const QString path = AppTemporaryFolder::path();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("com.vexlo.corvia"));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The folder must carry no group or other read or write permission bits.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
}
