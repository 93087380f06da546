/*
 * Tests how a drop or paste becomes picks for a feedback report. Offer builds a QMimeData from
 * URLs, typed data and text in a given order. The fixture writes a picture, a movie and a PDF into
 * a temporary folder. Local file URLs become the user's own picks, which are not owned. Data
 * offered without URLs is written as one owned file in the incoming folder. The note helpers
 * choose media files and image data by their own preferences.
 */
#include "FeedbackFiles.h"
#include "FeedbackPasteboard.h"
#include "FeedbackScratchRoot.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace SkerrowUI;
namespace Pasteboard = SkerrowUI::FeedbackPasteboard;

namespace {

// The bytes the fixture's picture and movie hold, also offered as typed data; files written from
// data must equal them exactly.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + "png body";
const QByteArray movieBytes = QByteArray("\0\0\0\x14"
                                         "ftypqt  ",
                                  12)
    + "movie body";

// Files a user might drop or copy: a picture, a movie and a document, each with its own bytes.
class FeedbackPasteboardTest : public FeedbackScratchRoot {
protected:
    void SetUp() override
    {
        // The base fixture's SetUp runs first, and every test then starts with all three files in
        // place.
        FeedbackScratchRoot::SetUp();
        Platform::testing::writeFile(photo(), pngBytes);
        Platform::testing::writeFile(clip(), movieBytes);
        Platform::testing::writeFile(manual(), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    }

    QString photo() const { return m_files.filePath(QStringLiteral("photo.png")); }
    QString clip() const { return m_files.filePath(QStringLiteral("clip.mov")); }
    QString manual() const { return m_files.filePath(QStringLiteral("manual.pdf")); }

    // Runs the picks coroutine to completion, so tests can compare its result directly.
    static std::vector<FeedbackPick> picksOf(const QMimeData& data) { return QCoro::waitFor(Pasteboard::picks(data)); }
    // Lists files only, so a leftover folder does not count as something written.
    static QStringList incomingFiles() { return QDir(FeedbackFiles::incoming().path).entryList(QDir::Files); }

    QTemporaryDir m_files;
};

// One drop or paste: URLs, or data under MIME types in the order the source offered them.
struct Offer {
    // The default arguments let tests give only the fields they need, such as { urls } or { {},
    // data }.
    Offer(QList<QUrl> urls = {}, std::vector<std::pair<QString, QByteArray>> data = {}, QString text = {})
        : urls(std::move(urls))
        , data(std::move(data))
        , text(std::move(text))
    {
    }

    QList<QUrl> urls;
    std::vector<std::pair<QString, QByteArray>> data;
    QString text;

    std::unique_ptr<QMimeData> make() const
    {
        auto made = std::make_unique<QMimeData>();
        // URLs are set only when given, so a data-only offer carries no URL list.
        if (!urls.isEmpty())
            made->setUrls(urls);
        // Data is added in vector order, which the tests treat as the order the source offered it
        // in.
        for (const auto& [type, bytes] : data)
            made->setData(type, bytes);
        // A null text adds no plain-text format, and the default QString is null.
        if (!text.isNull())
            made->setText(text);
        return made;
    }
};

} // namespace

TEST_F(FeedbackPasteboardTest, URLsGiveTheUsersOwnMediaFilesOnly)
{
    const QUrl photoUrl = QUrl::fromLocalFile(photo());
    const QUrl clipUrl = QUrl::fromLocalFile(clip());
    const QUrl manualUrl = QUrl::fromLocalFile(manual());
    const QUrl web(QStringLiteral("https://example.com/photo.png"));
    struct Case {
        const char* name;
        Offer offer;
        bool offered;
        std::vector<FeedbackPick> expected;
    };
    // Local files give picks that are not owned, in their own order, skipping non-media such as
    // the PDF. offersMedia is true for a local file URL, even the PDF alone, but false for a web
    // link.
    const std::vector<Case> cases = {
        { "a PDF gives nothing", { { manualUrl } }, true, {} },
        { "a web link gives nothing", { { web } }, false, {} },
        { "the second of three fails", { { photoUrl, manualUrl, clipUrl } }, true,
            { { photo(), false }, { clip(), false } } },
        // A source that names files is read for its files alone, never for its data.
        { "data beside a URL is not read", { { manualUrl }, { { QStringLiteral("image/png"), pngBytes } } }, true, {} },
        { "data beside a web link is not read", { { web }, { { QStringLiteral("image/png"), pngBytes } } }, false, {} },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> data = c.offer.make();
        EXPECT_EQ(Pasteboard::offersMedia(*data), c.offered) << c.name;
        EXPECT_EQ(picksOf(*data), c.expected) << c.name;
    }
    // Files the user already has are never copied into the incoming folder.
    EXPECT_TRUE(incomingFiles().isEmpty()) << "nothing was written for files";
}

TEST_F(FeedbackPasteboardTest, DataBecomesOneOwnedFileWithTheTypesExtension)
{
    const QString tiffExtension = QMimeDatabase().mimeTypeForName(QStringLiteral("image/tiff")).preferredSuffix();
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> data;
        QString extension;
        QByteArray written;
    };
    // A movie wins over an image whichever comes first, and among images the first one offered
    // wins. A movie type with no known extension gets mov, an unknown image type gets img, and
    // JPEG gets jpeg.
    const std::vector<Case> cases = {
        { "image data alone", { { "image/png", pngBytes } }, "png", pngBytes },
        { "movie after image", { { "image/png", pngBytes }, { "video/quicktime", movieBytes } }, "mov", movieBytes },
        { "movie before image", { { "video/mp4", movieBytes }, { "image/png", pngBytes } }, "mp4", movieBytes },
        { "a movie type without extension", { { "video/x-corvia-capture", movieBytes } }, "mov", movieBytes },
        { "an unknown image type", { { "image/x-corvia-raw", "raw" } }, "img", "raw" },
        { "the first image type offered", { { "image/tiff", "tiff" }, { "image/png", pngBytes } }, tiffExtension,
            "tiff" },
        { "a JPEG", { { "image/jpeg", "jfif" } }, "jpeg", "jfif" },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> data = Offer { {}, c.data }.make();
        EXPECT_TRUE(Pasteboard::offersMedia(*data)) << c.name;
        const std::vector<FeedbackPick> picks = picksOf(*data);
        ASSERT_EQ(picks.size(), 1u) << c.name;
        EXPECT_TRUE(picks[0].isOwned) << c.name;
        const QFileInfo file(picks[0].path);
        EXPECT_EQ(file.absolutePath(), FeedbackFiles::incoming().path) << c.name;
        EXPECT_EQ(file.suffix(), c.extension) << c.name;
        EXPECT_FALSE(QUuid::fromString(file.completeBaseName()).isNull()) << c.name << ": named by a fresh identifier";
        EXPECT_EQ(Platform::testing::readFile(picks[0].path), c.written) << c.name << ": written as it came";
        // Removed so the next case finds only its own file.
        QFile::remove(picks[0].path);
    }
}

TEST_F(FeedbackPasteboardTest, WhatHoldsNoMediaGivesNothing)
{
    // Plain text, a PDF, PNG data of zero bytes and an empty offer each give no pick; only the
    // first two are checked with offersMedia.
    const std::vector<Offer> offers = {
        { {}, {}, QStringLiteral("just words") },
        { {}, { { QStringLiteral("application/pdf"), "%PDF" } } },
        { {}, { { QStringLiteral("image/png"), QByteArray() } } },
        {},
    };
    for (const Offer& offer : offers) {
        const std::unique_ptr<QMimeData> data = offer.make();
        EXPECT_TRUE(picksOf(*data).empty()) << data->formats().join(',').toStdString();
    }
    EXPECT_FALSE(Pasteboard::offersMedia(*offers[0].make()));
    EXPECT_FALSE(Pasteboard::offersMedia(*offers[1].make()));
    // Even the zero-byte PNG data must not be written out.
    EXPECT_TRUE(incomingFiles().isEmpty());
}

TEST_F(FeedbackPasteboardTest, AFailedWriteGivesNoPickAndLeavesNoFile)
{
    // A file where the incoming folder belongs: the folder can't be made.
    Platform::testing::writeFile(FeedbackFiles::incoming().path, "in the way");
    const std::unique_ptr<QMimeData> data = Offer { {}, { { QStringLiteral("image/png"), pngBytes } } }.make();
    // No pick results, and the blocking file keeps its content, so the failed write did not
    // replace it.
    EXPECT_TRUE(picksOf(*data).empty());
    EXPECT_EQ(Platform::testing::readFile(FeedbackFiles::incoming().path), "in the way");
}

TEST_F(FeedbackPasteboardTest, NoteReadsMediaFilesAndImageDataInItsOwnOrder)
{
    const QUrl web(QStringLiteral("https://example.com/clip.mov"));
    const std::unique_ptr<QMimeData> files = Offer {
        { QUrl::fromLocalFile(manual()), QUrl::fromLocalFile(clip()), web, QUrl::fromLocalFile(photo()) }
    }.make();
    // mediaFiles keeps the local media files in offered order, dropping the PDF and the web link;
    // picks turns that list into picks that are not owned.
    EXPECT_EQ(Pasteboard::mediaFiles(*files), (QStringList { clip(), photo() }));
    EXPECT_EQ(Pasteboard::picks(Pasteboard::mediaFiles(*files)),
        (std::vector<FeedbackPick> { { clip(), false }, { photo(), false } }));
    EXPECT_TRUE(Pasteboard::holdsMedia(*files));
    EXPECT_FALSE(Pasteboard::holdsMedia(*Offer { { QUrl::fromLocalFile(manual()), web } }.make()));

    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> data;
        std::optional<std::pair<QByteArray, QString>> expected;
    };
    // imageData prefers PNG, then JPEG, over TIFF whatever the offer order, and returns the bytes
    // with the matching extension. For these data-only offers holdsMedia agrees with it.
    const std::vector<Case> cases = {
        { "PNG before JPEG and TIFF", { { "image/tiff", "t" }, { "image/jpeg", "j" }, { "image/png", "p" } },
            std::pair { QByteArray("p"), QStringLiteral("png") } },
        { "JPEG before TIFF", { { "image/tiff", "t" }, { "image/jpeg", "j" } },
            std::pair { QByteArray("j"), QStringLiteral("jpeg") } },
        // Only the three types are read as image data.
        { "GIF only", { { "image/gif", "g" } }, std::nullopt },
        { "nothing", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> data = Offer { {}, c.data }.make();
        const std::optional<Pasteboard::MediaData> image = Pasteboard::imageData(*data);
        EXPECT_EQ(image.has_value(), c.expected.has_value()) << c.name;
        EXPECT_EQ(Pasteboard::holdsMedia(*data), c.expected.has_value()) << c.name;
        if (image && c.expected) {
            EXPECT_EQ(image->bytes, c.expected->first) << c.name;
            EXPECT_EQ(image->extension, c.expected->second) << c.name;
        }
    }
}
