// Where imported photos come from: picked files and folders, and the inbox that keeps copies of
// dropped and pasted photos until they are imported.

#include "PhotoError.h"
#include "PhotoImport.h"
#include "ReceivedPhotos.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

using Platform::testing::writeFile;

// Creates any missing folders, then saves a 4 by 4 blue PNG; a failed ASSERT only returns from
// this helper.
void writePng(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "PNG"));
}

QStringList namesOf(const QList<PhotoImport>& items)
{
    QStringList names;
    for (const PhotoImport& item : items)
        names.append(item.name);
    return names;
}

// std::get throws if an item is not file-backed, so this is used only on items built from paths.
QStringList pathsOf(const QList<PhotoImport>& items)
{
    QStringList paths;
    for (const PhotoImport& item : items)
        paths.append(std::get<PhotoImport::File>(item.source).path);
    return paths;
}

class PhotoImportTest : public ::testing::Test {
protected:
    // A path inside this test's temporary folder, which is removed when the test ends.
    QString path(const QString& relative) const { return temp.filePath(relative); }
    QTemporaryDir temp;
};

// The inbox lives in the application's temporary folder, which follows XDG_RUNTIME_DIR; each
// test gets its own.
class InboxTest : public PhotoImportTest {
protected:
    // Points XDG_RUNTIME_DIR at this test's folder and keeps the old value for TearDown.
    void SetUp() override
    {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    // The Received folder under the application's folder in the runtime folder: the inbox the
    // tests inspect.
    QString inbox() const { return runtime.filePath(QStringLiteral("com.vexlo.corvia/Received")); }
    // Only the batch subfolders, without "." and "..", so their count equals the number of
    // batches.
    QStringList batches() const { return QDir(inbox()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir runtime;

private:
    QByteArray m_saved;
};

} // namespace

TEST(PhotoImportNameTest, FileNamesLoseOnlyTheirLastExtension)
{
    EXPECT_EQ(PhotoImport::nameOfFile("/a/IMG_0042.HEIC"), "IMG_0042");
    EXPECT_EQ(PhotoImport::nameOfFile("/a/shoe.side.png"), "shoe.side");
    EXPECT_EQ(PhotoImport::nameOfFile("/a/README"), "README");
    // A name that starts with a dot has no extension to drop.
    EXPECT_EQ(PhotoImport::nameOfFile("/a/.hidden"), ".hidden");
}

TEST_F(PhotoImportTest, FoldersYieldTheirImagesInNaturalPathOrder)
{
    writePng(path("shop/b.png"));
    writePng(path("shop/a10.jpg"));
    writePng(path("shop/A2.jpg"));
    writePng(path("shop/.hidden.png"));
    writePng(path("shop/.secret/d.png"));
    writeFile(path("shop/notes.txt"), "plain text");
    writeFile(path("shop/sub/c.heic"), "x");
    // The .rtfd folder is not expanded, and a hidden file or folder is skipped.
    writePng(path("shop/x.rtfd/inside.png"));

    const QList<PhotoImport> items = PhotoImport::files({ path("shop") });
    // Natural, case-insensitive order: "A2" precedes "a10" because 2 is less than 10, and c is
    // found in the subfolder by its .heic extension.
    EXPECT_EQ(namesOf(items), QStringList({ "A2", "a10", "b", "c" }));
    EXPECT_EQ(pathsOf(items),
        QStringList({ path("shop/A2.jpg"), path("shop/a10.jpg"), path("shop/b.png"), path("shop/sub/c.heic") }));
}

// An image is a file the decoder reads: other image files (drawings, layered documents, icons)
// are left out of a folder and dropped when given directly, as a drop or a paste gives them.
TEST_F(PhotoImportTest, OnlyFilesOfThePhotoFileTypesCountAsImages)
{
    // Each file has a name, its bytes, and whether it should count as an image.
    const struct {
        const char* name;
        QByteArray content;
        bool image;
    } files[] = {
        { "tile.bmp", "BM", true },
        { "scan.tiff", "II*", true },
        { "still.webp", "RIFF", true },
        { "IMG_1.HEIC", "x", true },
        { "cover.avif", "x", true },
        { "spin.gif", "GIF89a", true },
        { "unnamed", "\x89PNG\r\n\x1a\n", true },
        { "logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", false },
        { "layers.psd", "8BPS", false },
        { "label.eps", "%!PS-Adobe-3.0 EPSF-3.0", false },
        { "favicon.ico", QByteArray("\0\0\1\0", 4), false },
        { "frame.tga", "x", false },
    };
    QStringList images;
    for (const auto& file : files) {
        writeFile(path("mixed/" + QString::fromLatin1(file.name)), file.content);
        if (file.image)
            images << path("mixed/" + QString::fromLatin1(file.name));
    }
    // Case-insensitive sorting matches the folder order for these names, none of which differ in
    // their digits.
    images.sort(Qt::CaseInsensitive);
    EXPECT_EQ(pathsOf(PhotoImport::files({ path("mixed") })), images);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString given = path("mixed/" + QString::fromLatin1(file.name));
        // Given directly, a file that is not an image is dropped, just as it is in a folder.
        EXPECT_EQ(PhotoImport::files({ given }).size(), file.image ? 1 : 0);
        // A path that cannot be read is judged by its extension alone.
        const QString missing = path("missing/" + QString::fromLatin1(file.name));
        // "unnamed" has no extension, so a missing path with that name gives nothing to judge by
        // and is not checked.
        if (!QFileInfo(missing).suffix().isEmpty())
            EXPECT_EQ(PhotoImport::files({ missing }).size(), file.image ? 1 : 0);
    }
}

TEST_F(PhotoImportTest, TopLevelPathsKeepTheirOrderAroundExpandedFolders)
{
    writePng(path("z.png"));
    writePng(path("folder/2.png"));
    writePng(path("folder/10.png"));
    writePng(path("a.png"));
    writeFile(path("notes.txt"), "x");
    writePng(path("Library.corvialibrary/Assets/p.png"));
    // Library and .rtfd folders are not expanded, so their images are not imported.
    writePng(path("Book.rtfd/cover.png"));

    const QList<PhotoImport> items = PhotoImport::files({ path("z.png"), path("notes.txt"), path("folder"),
        path("Book.rtfd"), path("Library.corvialibrary"), path("missing.jpg"), path("missing.doc"), path("a.png") });
    // A missing file with an image extension is still an item: reading it fails later.
    EXPECT_EQ(namesOf(items), QStringList({ "z", "2", "10", "missing", "a" }));
    // An empty or missing folder yields no items.
    EXPECT_EQ(PhotoImport::files({ path("empty-or-missing-folder/") }), QList<PhotoImport>());
}

TEST_F(PhotoImportTest, ReadDataRefusesFilesAboveEightyMegabytesWithoutReadingThem)
{
    const QString exact = path("exact.png");
    const QString big = path("Big shot.tif");
    writeFile(exact, "x");
    writeFile(big, "x");
    // Exactly the limit is read; one byte more is refused before reading, with the file name in
    // the message.
    ASSERT_TRUE(QFile::resize(exact, PhotoImport::maximumFileSize));
    ASSERT_TRUE(QFile::resize(big, PhotoImport::maximumFileSize + 1));

    EXPECT_EQ(PhotoImport::file(exact).readData().size(), PhotoImport::maximumFileSize);
    try {
        PhotoImport::file(big).readData();
        FAIL() << "an oversized file was read";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error, PhotoError::processing("Big shot.tif is larger than 80 MB."));
    }

    // Bytes in memory are never limited here; a missing file fails with its name.
    EXPECT_EQ(PhotoImport::data("a", "bytes").readData(), QByteArray("bytes"));
    EXPECT_THROW(PhotoImport::file(path("gone.png")).readData(), PhotoError);
}

TEST_F(InboxTest, KeepCopiesEachFileIntoItsOwnNumberedFolderOfOneBatch)
{
    writePng(path("a/photo.jpg"));
    writePng(path("b/photo.jpg"));

    // Both sources are named photo.jpg; the numbered subfolders 0 and 1 keep their copies apart.
    const QStringList copies = ReceivedPhotos::Inbox::keep({ path("a/photo.jpg"), path("b/photo.jpg") });
    ASSERT_EQ(batches().size(), 1);
    const QString batch = QDir(inbox()).filePath(batches()[0]);
    // The batch folder is named by an upper-case UUID.
    EXPECT_FALSE(QUuid::fromString(batches()[0]).isNull());
    EXPECT_EQ(batches()[0], batches()[0].toUpper());
    EXPECT_EQ(copies, QStringList({ batch + "/0/photo.jpg", batch + "/1/photo.jpg" }));
    for (const QString& copy : copies) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().isEmpty());
    }
    // The sources stay where they were.
    EXPECT_TRUE(QFile::exists(path("a/photo.jpg")));

    // Bytes given with a name are written as a file of that name in a new batch.
    const QString pasted = ReceivedPhotos::Inbox::keep(QByteArray("png bytes"), "Pasted Photo.png");
    EXPECT_TRUE(pasted.startsWith(inbox() + "/"));
    EXPECT_TRUE(pasted.endsWith("/0/Pasted Photo.png"));
    EXPECT_EQ(batches().size(), 2);

    // An empty receipt leaves an empty batch behind for the next launch's clean-up.
    EXPECT_EQ(ReceivedPhotos::Inbox::keep({}), QStringList());
    EXPECT_EQ(batches().size(), 3);
    // A missing source makes keep throw rather than copy part of the batch.
    EXPECT_THROW(ReceivedPhotos::Inbox::keep({ path("missing.png") }), PhotoError);
}

TEST_F(InboxTest, DiscardRemovesWholeBatchesAndNothingOutsideTheInbox)
{
    writePng(path("one.png"));
    writePng(path("two.png"));
    // The first batch holds two copies and the second holds one.
    const QStringList first = ReceivedPhotos::Inbox::keep({ path("one.png"), path("two.png") });
    const QStringList second = ReceivedPhotos::Inbox::keep({ path("one.png") });
    ASSERT_EQ(batches().size(), 2);

    // Two copies of one batch remove that batch once; the other batch stays.
    ReceivedPhotos::Inbox::discard(first);
    EXPECT_EQ(batches().size(), 1);
    EXPECT_TRUE(QFile::exists(second[0]));

    // Paths outside the inbox, or that only look as if they were inside it, are left alone.
    writePng(runtime.filePath("com.vexlo.corvia/Received2/batch/0/x.png"));
    writePng(runtime.filePath("com.vexlo.corvia/Exports/0/x.png"));
    writePng(path("outside/batch/0/x.png"));
    ReceivedPhotos::Inbox::discard(
        { path("outside/batch/0/x.png"), runtime.filePath("com.vexlo.corvia/Received2/batch/0/x.png"),
            inbox() + "/../Exports/0/x.png", inbox() + "/x.png" });
    EXPECT_TRUE(QFile::exists(path("outside/batch/0/x.png")));
    EXPECT_TRUE(QFile::exists(runtime.filePath("com.vexlo.corvia/Exports/0/x.png")));
    EXPECT_TRUE(QFile::exists(runtime.filePath("com.vexlo.corvia/Received2/batch/0/x.png")));
    EXPECT_TRUE(QFile::exists(second[0]));

    // clear removes the inbox folder itself.
    ReceivedPhotos::Inbox::clear();
    EXPECT_FALSE(QFileInfo::exists(inbox()));
    // Clearing a missing inbox reports nothing.
    ReceivedPhotos::Inbox::clear();
}

TEST_F(InboxTest, DroppedFoldersAndImagesArriveAsInboxCopies)
{
    writePng(path("drop/b.png"));
    writePng(path("drop/a.png"));
    writeFile(path("drop/readme.txt"), "x");

    // The folder's images are copied into one batch in name order, a then b, and readme.txt is
    // left out.
    const ReceivedPhotos folder = ReceivedPhotos::fromFolder(path("drop"));
    ASSERT_EQ(folder.files.size(), 2);
    EXPECT_TRUE(folder.files[0].endsWith("/0/a.png"));
    EXPECT_TRUE(folder.files[1].endsWith("/1/b.png"));
    EXPECT_TRUE(folder.files[0].startsWith(inbox()));

    // A single image arrives as one copy at index 0 of its own batch.
    const ReceivedPhotos image = ReceivedPhotos::fromImage(path("drop/b.png"));
    ASSERT_EQ(image.files.size(), 1);
    EXPECT_TRUE(image.files[0].endsWith("/0/b.png"));
}
