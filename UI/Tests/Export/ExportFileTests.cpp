// Copying exported files to where the user saves them: the exported files stay, a file of the
// same name is kept unless the user says replace, and a destination that cannot take the copy
// is reported in words that name the file.

#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Tests the naming helpers on ExportFile and the copy of exported files to a place the user
// picked. exportDestinations turns the export list and the chosen path into one target path per
// file. copyExportedFiles then copies each source to its target, and its last argument decides
// what happens when a file of that name already exists. The fixture makes two temporary folders:
// one holds two PNG exports in subfolders a and b, and the other starts empty as the destination.
// Each export contains "new " plus its own name, so every copy can be traced back to its source.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT in a void helper returns only from this helper, so a failed open skips the write
    // but does not stop the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // A path that cannot be opened reads as the text "<missing>", so a test can expect a file's
    // absence with the same EXPECT_EQ it uses for contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exports.isValid());
        ASSERT_TRUE(destination.isValid());
        // The two exports sit in different subfolders, so their destination names can only come
        // from the file names.
        for (const auto& [folder, name] : { std::pair { "a", "1 Mug.png" }, std::pair { "b", "2 Lamp.png" } }) {
            QDir(exports.path()).mkpath(folder);
            const QString path = QDir(exports.path()).filePath(QString(folder) + "/" + name);
            // This content tells a copied export apart from an "old" file that a test has already
            // placed at the target.
            write(path, QByteArray("new ") + name);
            files.append(ExportFile { path, PhotoExportFormat::png });
        }
    }

    QString target(const QString& name) const { return QDir(destination.path()).filePath(name); }

    QTemporaryDir exports;
    QTemporaryDir destination;
    QList<ExportFile> files;
};

} // namespace

TEST(ExportFileItemTests, OneTypePerFormatAndTheFilesOwnName)
{
    // The given format applies to every path: Mug.png is tagged jpeg here, so items[0] reports
    // image/jpeg whatever its extension says.
    const QList<ExportFile> items = ExportFile::items({ "/x/a/Mug.png", "/x/b/Lamp.jpg" }, PhotoExportFormat::jpeg);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1], (ExportFile { "/x/b/Lamp.jpg", PhotoExportFormat::jpeg }));
    EXPECT_EQ(items[1].fileName(), "Lamp.jpg");
    EXPECT_EQ(items[0].mimeType(), "image/jpeg");
    EXPECT_EQ((ExportFile { "/x/a/Mug.png", PhotoExportFormat::png }).mimeType(), "image/png");
    EXPECT_EQ(ExportFile::nameFilter(PhotoExportFormat::png), "PNG image (*.png)");
    EXPECT_FALSE(ExportFile::nameFilter(PhotoExportFormat::jpeg).contains("png"));
}

TEST(ExportFileItemTests, FreeNamesCountOnPastTakenOnes)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    write(dir.filePath("Mug.png"), "1");
    write(dir.filePath("Mug 2.png"), "2");
    write(dir.filePath("notes"), "3");
    // "Mug.png" and "Mug 2.png" are both taken, so the count goes on to 3. "notes" has no
    // extension, so " 2" goes at its very end.
    EXPECT_EQ(freeFileName(dir.filePath("Mug.png")), dir.filePath("Mug 3.png"));
    EXPECT_EQ(freeFileName(dir.filePath("notes")), dir.filePath("notes 2"));
    // Only the last extension is the one kept at the end.
    EXPECT_EQ(freeFileName(dir.filePath("a.b.png")), dir.filePath("a.b 2.png"));
}

TEST_F(ExportFileTest, SeveralFilesGoIntoTheFolderUnderTheirOwnNamesAndStayWhereTheyWere)
{
    // When several files go to a folder, each target is that folder joined with the file's own
    // name.
    const QStringList destinations = exportDestinations(files, destination.path());
    EXPECT_EQ(destinations, (QStringList { target("1 Mug.png"), target("2 Lamp.png") }));
    copyExportedFiles(files, destinations, false);
    EXPECT_EQ(read(target("1 Mug.png")), "new 1 Mug.png");
    EXPECT_EQ(read(target("2 Lamp.png")), "new 2 Lamp.png");
    // The sources must still exist afterwards, which shows the files were copied rather than
    // moved.
    for (const ExportFile& file : files)
        EXPECT_TRUE(QFile::exists(file.url)) << file.url.toStdString();
}

TEST_F(ExportFileTest, OneFileGoesExactlyWhereTheUserSaid)
{
    const QList<ExportFile> one { files.first() };
    // For a single file, the path the user gave is taken as the file's full path and not as a
    // folder, so the name "Renamed.png" replaces "1 Mug.png".
    const QStringList destinations = exportDestinations(one, target("Renamed.png"));
    EXPECT_EQ(destinations, QStringList { target("Renamed.png") });
    copyExportedFiles(one, destinations, false);
    EXPECT_EQ(read(target("Renamed.png")), "new 1 Mug.png");
}

TEST_F(ExportFileTest, AFileOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case {
        bool replace;
        QByteArray keptAtName;
        QByteArray besideIt;
    };
    // Without replace, the old file keeps its name and the copy lands beside it as "1 Mug 2.png".
    // With replace, the copy takes the name and no numbered file appears.
    const Case cases[] = {
        { false, "old", "new 1 Mug.png" },
        { true, "new 1 Mug.png", "<missing>" },
    };
    for (const Case& test : cases) {
        // Each case starts from an empty destination that holds only an "old" 1 Mug.png.
        QDir(destination.path()).removeRecursively();
        QDir().mkpath(destination.path());
        write(target("1 Mug.png"), "old");
        copyExportedFiles(files, exportDestinations(files, destination.path()), test.replace);
        EXPECT_EQ(read(target("1 Mug.png")), test.keptAtName) << test.replace;
        EXPECT_EQ(read(target("1 Mug 2.png")), test.besideIt) << test.replace;
        // The file without a clash is copied either way.
        EXPECT_EQ(read(target("2 Lamp.png")), "new 2 Lamp.png") << test.replace;
        // Hidden files are counted too. With replace, the folder holds the two copies. Without
        // replace, it holds the old Mug, Mug 2 and Lamp, which makes 3. Any leftover temporary
        // file would raise the count.
        EXPECT_EQ(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden).size(), test.replace ? 2 : 3)
            << "no temporary file is left behind";
    }
}

TEST_F(ExportFileTest, ADestinationThatCannotTakeTheCopyIsReportedByName)
{
    // A regular file where the folder should be: no user, root included, can write into it.
    write(target("folder"), "not a folder");
    // The destination is the path of a regular file, so no copy can be made inside it.
    const QStringList destinations = exportDestinations(files, target("folder"));
    try {
        copyExportedFiles(files, destinations, false);
        FAIL() << "the copy should fail";
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        // The message names the first file that failed and the last path component of the
        // destination.
        EXPECT_TRUE(message.startsWith("“1 Mug.png” couldn’t be saved in “folder”.")) << error.what();
    }
    // The file that blocks the way is left unchanged.
    EXPECT_EQ(read(target("folder")), "not a folder");
}

TEST_F(ExportFileTest, AReplacementThatFailsLeavesTheOldFileWhole)
{
    write(target("1 Mug.png"), "old");
    // The source of this export was never written.
    QList<ExportFile> missing { ExportFile { QDir(exports.path()).filePath("gone.png"), PhotoExportFormat::png } };
    // Replacing with a source that does not exist throws, and the check after it shows the old
    // file at the target still has its content.
    EXPECT_THROW(copyExportedFiles(missing, { target("1 Mug.png") }, true), std::runtime_error);
    EXPECT_EQ(read(target("1 Mug.png")), "old");
}
