/*
 * Tests LibraryReset::reset, which removes a library package only when its contents look like a
 * library, and the start-up step that calls it. writeLibrary lays down the folders and files a
 * library writes. listing takes a snapshot of every path under a root, so a test can show that a
 * refused reset changed nothing. Each case builds the package in a temporary root next to an
 * outside folder that links may point to. It then checks the outcome, whether the package is gone,
 * and that the outside file and the Documents folder survive.
 */
#include "LibraryReset.h"
#include "ShellTestSupport.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;
using Platform::testing::readFile;
using Platform::testing::writeFile;

namespace {

using Outcome = LibraryReset::Outcome;

// What a library writes: records, an asset, the settings and a damaged settings record.
void writeLibrary(const QString& package)
{
    QDir().mkpath(package + "/Photos");
    QDir().mkpath(package + "/Templates");
    QDir().mkpath(package + "/Assets");
    // A record with a numbered duplicate name and a damaged settings copy follow, so reset must
    // take these name forms as belonging to a library.
    writeFile(package + "/Photos/6F1E0C5A-0C43-4E8B-9C38-1D4F0B8D2A11.json", "{}");
    writeFile(package + "/Photos/6F1E0C5A-0C43-4E8B-9C38-1D4F0B8D2A11 2.json", "{}");
    writeFile(package + "/Assets/0B7A3C55-6E1D-4B0A-8C59-2F8E61D9C4A0.png", "png");
    writeFile(package + "/Settings.json", "{}");
    writeFile(package + "/Settings (damaged 2026-03-01 10.15.00).json", "{");
}

// Every path under `root`, links listed but not followed.
QStringList listing(const QString& root)
{
    QStringList paths;
    // Hidden and system entries are included so that nothing escapes the before-and-after
    // comparison; without FollowSymlinks the iterator lists a link but does not walk into its
    // target.
    QDirIterator entries(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths.append(entries.next());
    // Sorted so that the comparison does not depend on the order of iteration.
    paths.sort();
    return paths;
}

TEST(LibraryResetTests, RemovesOnlyWhatIsPlainlyALibrary)
{
    struct Case {
        const char* name;
        std::function<void(const QString& package, const QString& outside)> make;
        Outcome outcome;
    };
    // Absent when nothing is there; removed for an empty package or a library, even one with a
    // link among its assets; refused for a foreign file, a subfolder among the records, a linked
    // records folder, or a package that is a link or a file.
    const Case cases[] = {
        { "nothing there", [](const QString&, const QString&) {}, Outcome::absent },
        { "an empty package", [](const QString& package, const QString&) { QDir().mkpath(package); },
            Outcome::removed },
        { "a library", [](const QString& package, const QString&) { writeLibrary(package); }, Outcome::removed },
        { "a link among the assets",
            [](const QString& package, const QString& outside) {
                writeLibrary(package);
                // The link points at the outside file; reset may remove the link itself, but
                // keep.txt is checked afterwards to be intact.
                QFile::link(outside + "/keep.txt", package + "/Assets/link.png");
            },
            Outcome::removed },
        { "a foreign file",
            [](const QString& package, const QString&) {
                writeLibrary(package);
                writeFile(package + "/Tax return.pdf", "mine");
            },
            Outcome::refused },
        { "a folder among the records",
            [](const QString& package, const QString&) {
                writeLibrary(package);
                QDir().mkpath(package + "/Photos/Holiday");
            },
            Outcome::refused },
        { "a linked record folder",
            [](const QString& package, const QString& outside) {
                QDir().mkpath(package);
                // Photos itself is a link to the outside folder, so removing through it would
                // reach files outside the package.
                QFile::link(outside, package + "/Photos");
            },
            Outcome::refused },
        { "the package is a link",
            [](const QString& package, const QString& outside) { QFile::link(outside, package); }, Outcome::refused },
        { "the package is a file", [](const QString& package, const QString&) { writeFile(package, "not a folder"); },
            Outcome::refused },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir root;
        const QString outside = root.filePath("Elsewhere");
        QDir().mkpath(outside);
        writeFile(outside + "/keep.txt", "keep");
        const QString package = root.filePath("Documents/Corvia Library.corvialibrary");
        QDir().mkpath(root.filePath("Documents"));
        test.make(package, outside);
        const QStringList before = listing(root.path());

        EXPECT_EQ(LibraryReset::reset(package), test.outcome);

        // exists() follows links, so isSymLink is checked too; a link left at the package path,
        // dangling or not, does not count as gone.
        const bool gone = !QFileInfo(package).exists() && !QFileInfo(package).isSymLink();
        EXPECT_EQ(gone, test.outcome != Outcome::refused);
        if (test.outcome == Outcome::refused)
            EXPECT_EQ(listing(root.path()), before);
        // Whatever a link pointed to is left whole, and so is the folder that holds the package.
        EXPECT_EQ(readFile(outside + "/keep.txt"), QByteArray("keep"));
        EXPECT_TRUE(QFileInfo(root.filePath("Documents")).isDir());
    }
}

// Start-up with a reset requested, using the app's reset step: notes.txt makes the reset refuse.
// The app still uses the same package path, the library's settings file is untouched, and the
// start-up records its coverage step.
TEST(LibraryResetTests, ARefusedResetLeavesEveryFileAndStartUpGoesOn)
{
    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    recorded.steps.resetLibrary = [](const QString& package) { LibraryReset::reset(package); };
    const QString package = data.path() + "/Documents/Corvia Library.corvialibrary";
    writeLibrary(package);
    writeFile(package + "/notes.txt", "mine");

    CorviaApp app(environmentOf({ { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_AX_RESET_STATE", "1" } }), recorded.steps);

    EXPECT_EQ(app.placement().library, package);
    EXPECT_EQ(readFile(package + "/notes.txt"), QByteArray("mine"));
    EXPECT_EQ(readFile(package + "/Settings.json"), QByteArray("{}"));
    EXPECT_TRUE(recorded.calls.contains("coverage"));
}

} // namespace
