// The photo clipboard on the test platform's in-process clipboard, with the in-memory workers
// (whose renders read "render:png:<subject>") and a private inbox per test.

#include "StoreTestSupport.h"
#include "TransferTestSupport.h"

#include "PhotoError.h"
#include "PhotoPasteboard.h"
#include "TemplateDrop.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Each test runs with its own runtime directory, which holds the inbox of received files, and with
// one stored asset, "working" holding "W", so a default item renders as "render:png:W".
class PasteboardTest : public ::testing::Test {
protected:
    // The saved variable must be read before it is overridden so TearDown can put it back;
    // clearing the clipboard keeps an earlier test's content from being taken as this test's
    // result.
    void SetUp() override
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        clipboard()->clear();
        // The default subject of item(); a subject with no asset here, such as "gone", fails to
        // render.
        storage->putAsset(QStringLiteral("working"), "W");
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    // What the clipboard offers; an emptied clipboard may hold no data object at all.
    static QStringList formats()
    {
        const QMimeData* data = clipboard()->mimeData();
        return data ? data->formats() : QStringList();
    }

    // Each call mints a new UUID reference, so items with the same name stay distinct photos;
    // subject names the working asset the render reads.
    PhotoItem item(const QString& name, const QString& subject = QStringLiteral("working")) const
    {
        EditSnapshot edit;
        edit.workingAsset = subject;
        return PhotoItem { PhotoReference { QUuid::createUuid() }, name, edit, renderer };
    }
    // Writes the bytes into the scratch folder and returns the full path; the QFile closes as it
    // leaves scope on return, so the bytes are on disk before the caller uses the path.
    QString file(const QString& name, const QByteArray& bytes) const
    {
        QFile file(temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // URLs are set only when paths were given, so a data-only call offers no text/uri-list; the
    // clipboard takes ownership of the QMimeData, which is why it is made with new and never
    // deleted here.
    static void putOnClipboard(const QStringList& paths, const QHash<QString, QByteArray>& data = {})
    {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        if (!urls.isEmpty())
            mime->setUrls(urls);
        for (auto it = data.begin(); it != data.end(); ++it)
            mime->setData(it.key(), it.value());
        clipboard()->setMimeData(mime);
    }
    // The inbox-relative path of a received file: <UUID>/<index>/<name>.
    QStringList inboxParts(const QString& path) const
    {
        // The trailing slash makes mid() start at the UUID folder, so ".../Received/<UUID>/0/Blue
        // mug.png" splits into three parts.
        const QString inbox = runtime.filePath(QStringLiteral("com.vexlo.corvia/Received/"));
        // EXPECT rather than ASSERT, since ASSERT only works in functions returning void; on a
        // mismatch the caller's checks on the parts fail too.
        EXPECT_TRUE(path.startsWith(inbox)) << path.toStdString();
        return path.mid(inbox.size()).split(QLatin1Char('/'));
    }

    QTemporaryDir runtime;
    QTemporaryDir temp;
    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::shared_ptr<InMemoryPhotoProcessor> processor = std::make_shared<InMemoryPhotoProcessor>();
    // The renderer shares the storage and processor, so a test can hold the processor or count its
    // calls while copies render.
    PhotoFileRenderer renderer { storage, processor };

private:
    QByteArray m_savedRuntime;
};

} // namespace

TEST_F(PasteboardTest, OnePhotoIsOfferedAsFileAndPngSeveralAsFilesOnlyInOrder)
{
    drive(PhotoPasteboard::copy({ item(QStringLiteral("Blue mug")) }));
    // A single photo is offered both as a file URL and as PNG bytes, in that format order.
    EXPECT_EQ(formats(), QStringList({ QStringLiteral("text/uri-list"), QStringLiteral("image/png") }));
    const QList<QUrl> one = clipboard()->mimeData()->urls();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(QFileInfo(one[0].toLocalFile()).fileName(), QStringLiteral("Blue mug.png"));
    EXPECT_EQ(clipboard()->mimeData()->data(QStringLiteral("image/png")), QByteArray("render:png:W"));

    // Copying several replaces the earlier copy; no image/png is offered, and the URLs follow the
    // item order A, B, C.
    drive(PhotoPasteboard::copy({ item(QStringLiteral("A")), item(QStringLiteral("B")), item(QStringLiteral("C")) }));
    EXPECT_EQ(formats(), QStringList({ QStringLiteral("text/uri-list") }));
    QStringList names;
    for (const QUrl& url : clipboard()->mimeData()->urls())
        names << QFileInfo(url.toLocalFile()).fileName();
    EXPECT_EQ(names, QStringList({ QStringLiteral("A.png"), QStringLiteral("B.png"), QStringLiteral("C.png") }));
}

TEST_F(PasteboardTest, CopyEmptiesTheClipboardAtOnceAndNeverOverwritesNewerContent)
{
    clipboard()->setText(QStringLiteral("old text"));
    // Holding the processor keeps the render pending, so the clipboard can be inspected and
    // changed before the copy finishes.
    processor->setHeld(true);
    bool done = false;
    markWhenDone(PhotoPasteboard::copy({ item(QStringLiteral("Mug")) }), done);
    // The copy call itself empties the clipboard, before any render runs.
    EXPECT_TRUE(clipboard()->text().isEmpty());
    EXPECT_TRUE(formats().isEmpty());

    // Newer content that arrives while the render waits must win over the finished copy.
    clipboard()->setText(QStringLiteral("newer text"));
    processor->setHeld(false);
    // Waits until the copy has finished, as reported through done.
    waitUntil([&done] { return done; });
    EXPECT_EQ(clipboard()->text(), QStringLiteral("newer text"));
    EXPECT_FALSE(formats().contains(QStringLiteral("text/uri-list")));
}

TEST_F(PasteboardTest, AFailedRenderLeavesTheClipboardEmpty)
{
    clipboard()->setText(QStringLiteral("old text"));
    // Only B fails, since its subject "gone" has no stored asset; A and C could render, yet the
    // copy as a whole throws and offers nothing, not even A and C.
    const QList<PhotoItem> items { item(QStringLiteral("A")), item(QStringLiteral("B"), QStringLiteral("gone")),
        item(QStringLiteral("C")) };
    EXPECT_THROW(drive(PhotoPasteboard::copy(items)), PhotoError);
    EXPECT_TRUE(formats().isEmpty());
    EXPECT_FALSE(PhotoPasteboard::holdsPhotos());
    // With nothing on the clipboard, there is nothing to receive either.
    EXPECT_TRUE(PhotoPasteboard::received().isEmpty());
}

TEST_F(PasteboardTest, CopiedPhotoPastesBackAsItsFileInTheInbox)
{
    drive(PhotoPasteboard::copy({ item(QStringLiteral("Blue mug")) }));
    ASSERT_TRUE(PhotoPasteboard::holdsPhotos());
    // The pasted file comes back from the inbox, under a new UUID folder and its position index.
    const QList<ReceivedPhotos> received = PhotoPasteboard::received();
    ASSERT_EQ(received.size(), 1);
    ASSERT_EQ(received[0].files.size(), 1);
    const QStringList parts = inboxParts(received[0].files[0]);
    ASSERT_EQ(parts.size(), 3);
    // QUuid::fromString gives a null UUID for text that is no UUID, so a non-null result shows the
    // first folder is one.
    EXPECT_FALSE(QUuid::fromString(parts[0]).isNull());
    EXPECT_EQ(parts[1], QStringLiteral("0"));
    EXPECT_EQ(parts[2], QStringLiteral("Blue mug.png"));
    EXPECT_EQ(readFile(received[0].files[0]), QByteArray("render:png:W"));
}

// Plain image data with no file URLs is written as "Pasted Photo" with the extension of the chosen
// type; when JPEG and TIFF are both offered, the TIFF bytes are taken.
TEST_F(PasteboardTest, ImageDataLandsInTheInboxNamedByItsType)
{
    struct Case {
        QHash<QString, QByteArray> data;
        QString name;
        QByteArray bytes;
    };
    const QList<Case> cases {
        { { { QStringLiteral("image/png"), "P" } }, QStringLiteral("Pasted Photo.png"), "P" },
        { { { QStringLiteral("image/jpeg"), "J" }, { QStringLiteral("image/tiff"), "T" } },
            QStringLiteral("Pasted Photo.tif"), "T" },
        { { { QStringLiteral("image/jpeg"), "J" } }, QStringLiteral("Pasted Photo.jpg"), "J" },
        { { { QStringLiteral("image/heic"), "H" } }, QStringLiteral("Pasted Photo.heic"), "H" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case replaces the whole clipboard, so no earlier case's data is left over.
        putOnClipboard({}, c.data);
        EXPECT_TRUE(PhotoPasteboard::holdsPhotos());
        const QList<ReceivedPhotos> received = PhotoPasteboard::received();
        ASSERT_EQ(received.size(), 1);
        ASSERT_EQ(received[0].files.size(), 1);
        const QStringList parts = inboxParts(received[0].files[0]);
        // mid(1) drops the UUID folder, whose value differs per paste, and compares the index and
        // file name.
        EXPECT_EQ(parts.mid(1), QStringList({ QStringLiteral("0"), c.name }));
        EXPECT_EQ(readFile(received[0].files[0]), c.bytes);
    }
}

TEST_F(PasteboardTest, FileUrlsWinOverDataAndOnlyImagesAndFoldersCount)
{
    // The file holds one byte, not a decodable PNG, yet it is still taken as a photo.
    const QString photo = file(QStringLiteral("shoe.png"), "S");
    // Both a file URL and PNG data are offered; the file is received with its own bytes "S", and
    // the data "P" is ignored.
    putOnClipboard({ photo }, { { QStringLiteral("image/png"), "P" } });
    QList<ReceivedPhotos> received = PhotoPasteboard::received();
    ASSERT_EQ(received.size(), 1);
    ASSERT_EQ(received[0].files.size(), 1);
    EXPECT_EQ(inboxParts(received[0].files[0]).last(), QStringLiteral("shoe.png"));
    EXPECT_EQ(readFile(received[0].files[0]), QByteArray("S"));
    EXPECT_TRUE(QFile::exists(photo)) << "the source stays where it was";

    // A text file alone gives no photos, so neither holdsPhotos nor received accepts it.
    putOnClipboard({ file(QStringLiteral("notes.txt"), "just text") });
    EXPECT_FALSE(PhotoPasteboard::holdsPhotos());
    EXPECT_TRUE(PhotoPasteboard::received().isEmpty());
    // Nor is a drawing: only files the decoder reads are photos.
    putOnClipboard({ file(QStringLiteral("logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>") });
    EXPECT_FALSE(PhotoPasteboard::holdsPhotos());
    EXPECT_TRUE(PhotoPasteboard::received().isEmpty());

    // A folder may hold photos, so Paste is offered; this one has none, and its image data is
    // not looked at.
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("empty")));
    putOnClipboard({ temp.filePath(QStringLiteral("empty")) }, { { QStringLiteral("image/png"), "P" } });
    EXPECT_TRUE(PhotoPasteboard::holdsPhotos());
    EXPECT_TRUE(PhotoPasteboard::received().isEmpty());

    // Text that reads like an image URL is no local file, so it is not taken as photos.
    clipboard()->setText(QStringLiteral("https://example.invalid/a.png"));
    EXPECT_FALSE(PhotoPasteboard::holdsPhotos());
}

// Library drags yield photo references directly, while outside URLs yield one received group per
// accepted URL, in URL order.
TEST_F(PasteboardTest, TemplateDropsTakeLibraryPhotosBeforeFiles)
{
    const PhotoItem mug = item(QStringLiteral("Mug"));
    PhotoDragData drag({ mug });
    const QList<TemplateDrop> library = templateDrops(drag);
    ASSERT_EQ(library.size(), 1);
    EXPECT_EQ(std::get<PhotoReference>(library[0]), mug.reference);
    EXPECT_EQ(processor->calls().size(), 0) << "a drop inside the library renders nothing";

    // The nested folder checks that a dropped folder is searched below its top level.
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("folder/sub")));
    file(QStringLiteral("folder/b.png"), "B");
    file(QStringLiteral("folder/sub/a.jpg"), "A");
    QMimeData outside;
    outside.setUrls({ QUrl::fromLocalFile(file(QStringLiteral("one.heic"), "H")),
        QUrl::fromLocalFile(file(QStringLiteral("readme.txt"), "T")),
        QUrl::fromLocalFile(temp.filePath(QStringLiteral("folder"))) });
    const QList<TemplateDrop> received = templateDrops(outside);
    // readme.txt is dropped, leaving the HEIC file and the folder, whose group lists b.png before
    // sub/a.jpg.
    ASSERT_EQ(received.size(), 2);
    const QStringList image = std::get<ReceivedPhotos>(received[0]).files;
    const QStringList folder = std::get<ReceivedPhotos>(received[1]).files;
    ASSERT_EQ(image.size(), 1);
    EXPECT_EQ(QFileInfo(image[0]).fileName(), QStringLiteral("one.heic"));
    ASSERT_EQ(folder.size(), 2);
    EXPECT_EQ(readFile(folder[0]), QByteArray("B"));
    EXPECT_EQ(readFile(folder[1]), QByteArray("A"));
}

// Under a real X server (QT_QPA_PLATFORM=xcb) the copy must reach other programs: xclip, a
// separate process, lists the targets we own and reads the PNG bytes. Skipped elsewhere.
TEST_F(PasteboardTest, AnotherProgramSeesTheCopiedPhotoOnTheXClipboard)
{
    // Both checks skip rather than fail, since the test needs a live X display and the xclip tool.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xclip";
    drive(PhotoPasteboard::copy({ item(QStringLiteral("Blue mug")) }));

    // The event loop must keep running while xclip asks, since this process serves the data.
    const auto readClipboard = [](const QString& target) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
            { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                target });
        waitUntil([&xclip] { return xclip.state() == QProcess::NotRunning; });
        return xclip.readAllStandardOutput();
    };
    const QList<QByteArray> targets = readClipboard(QStringLiteral("TARGETS")).split('\n');
    EXPECT_TRUE(targets.contains("text/uri-list"));
    EXPECT_TRUE(targets.contains("image/png"));
    // trimmed() drops the line ending; the space in the file name appears as %20 because the list
    // holds encoded file URIs.
    const QByteArray uris = readClipboard(QStringLiteral("text/uri-list")).trimmed();
    EXPECT_TRUE(uris.startsWith("file:///")) << uris.toStdString();
    EXPECT_TRUE(uris.endsWith("/Blue%20mug.png")) << uris.toStdString();
    EXPECT_EQ(readClipboard(QStringLiteral("image/png")), QByteArray("render:png:W"));
}

// The same under X: text that another program puts on the clipboard while the copy renders
// stays there.
TEST_F(PasteboardTest, AnotherProgramsNewerContentSurvivesACopyOnTheXClipboard)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xclip";
    // The render is held so that xclip can take over the clipboard before the copy completes.
    processor->setHeld(true);
    bool done = false;
    markWhenDone(PhotoPasteboard::copy({ item(QStringLiteral("Mug")) }), done);

    // In the foreground (-quiet) xclip keeps serving its text until it is stopped.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { QStringLiteral("-i"), QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard") });
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("from another program");
    // Closing stdin ends xclip's input, after which it owns the clipboard selection with that
    // text.
    xclip.closeWriteChannel();
    // Seeing the text from this process confirms ownership moved before the render is released.
    waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("from another program"); });

    processor->setHeld(false);
    waitUntil([&done] { return done; });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
    EXPECT_FALSE(formats().contains(QStringLiteral("text/uri-list")));
    // xclip serves until stopped, so it is killed, and waitForFinished lets the process end before
    // QProcess is destroyed.
    xclip.kill();
    xclip.waitForFinished();
}
