/*
 * Tests how picked pictures are prepared for a feedback report: which are copied byte for byte,
 * which are rewritten without location metadata, and which become an upright PNG, plus the upright
 * size and thumbnail each reports. The fixture writes source pictures into its temporary folder
 * and tags them with exiftool. It then runs prepare into the report folder and inspects the result
 * with the same command line tools. Helper tests cover centre cropping, file placing when the
 * kernel copy is refused, the location key rule, MIME type mapping, and how a file's kind is
 * found.
 */
#include "FeedbackImagePath.h"
#include "FeedbackMediaFixtures.h"
#include "FeedbackPreparation.h"
#include "FeedbackPreparationTesting.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace SkerrowUI;
using namespace SkerrowUI::FeedbackMedia;
using namespace FeedbackMediaFixtures;
using Platform::testing::readFile;
using Platform::testing::writeFile;

namespace {

class FeedbackImagePreparationTest : public FeedbackPreparationTest {
protected:
    // Each test is skipped rather than failed when a checking tool is absent, so a missing tool
    // never shows up as a preparation fault.
    void SetUp() override { requireTools({ "exiftool", "identify", "pngcheck", "heif-info" }); }

    // Prepares a pick that is not owned, so its source must survive, into the report folder;
    // preparedOf throws when preparation fails, which ends the test.
    Prepared prepared(const QString& path) { return preparedOf(prepare({ path, false }, report())); }

    // Dumps every tag with its group name and numeric values, so tests can search for group
    // markers such as [IPTC] and for Orientation as the number 6 rather than as text.
    static QString exif(const QString& path)
    {
        return run(
            QStringLiteral("exiftool"), { QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-n"), path });
    }
};

} // namespace

// A JPEG with no location is sent untouched, and cmp compares the copy with the source. Its
// Orientation 6 makes the stored 64 x 48 report upright as 48 x 64. A picture that small keeps its
// full size in the thumbnail.
TEST_F(FeedbackImagePreparationTest, JpegWithoutLocationIsAByteIdenticalCopyKeepingItsExif)
{
    const QString path = source(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(writePicture(markedPicture({ 64, 48 }), path, "jpeg"));
    ASSERT_TRUE(tag(path, { QStringLiteral("-Orientation=6"), QStringLiteral("-Make=Corvia Test") }));

    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.name, QStringLiteral("image"));
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/jpeg"));
    // The extension comes from the content type, not from the source name, so .jpg becomes .jpeg,
    // as the type table test further down also expects.
    EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("jpeg"));
    EXPECT_EQ(QFileInfo(fileOf(result)).absolutePath(), report().path);
    EXPECT_FALSE(run(QStringLiteral("cmp"), { path, fileOf(result) }).isNull());
    EXPECT_EQ(result.pixelSize, QSizeF(48, 64));
    EXPECT_EQ(result.thumbnail.size(), QSize(48, 64));
    EXPECT_FALSE(result.duration);
    // The pick was not owned, so preparation leaves its source file in place.
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Each located picture is written again without its location; what else it carried stays.
TEST_F(FeedbackImagePreparationTest, LocatedPicturesLoseLocationAndKeepTheRest)
{
    struct Case {
        const char* name;
        QStringList tags;
    };
    const Case cases[] = {
        { "gps.jpg",
            { QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N"),
                QStringLiteral("-IPTC:Caption-Abstract=Shelf") } },
        { "city.jpg", { QStringLiteral("-IPTC:City=Lyon") } },
        { "xmp.jpg", { QStringLiteral("-XMP-photoshop:City=Lyon") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        ASSERT_TRUE(writePicture(markedPicture({ 120, 80 }), path, "jpeg"));
        ASSERT_TRUE(
            tag(path, c.tags + QStringList { QStringLiteral("-Orientation=6"), QStringLiteral("-Make=Corvia Test") }));
        // Confirms exiftool really wrote a location tag, so the later absence of GPS or the city
        // shows removal and not a tag that never landed.
        ASSERT_TRUE(exif(path).contains(QLatin1String("Lyon")) || exif(path).contains(QLatin1String("GPS")));

        const Prepared result = prepared(path);
        EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/jpeg"));
        EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("jpeg"));
        const QString written = exif(fileOf(result));
        EXPECT_FALSE(written.contains(QLatin1String("GPS"))) << written.toStdString();
        // The whole IPTC group must go, not only its place fields, so the caption in the first
        // case is dropped too. A file whose only IPTC field is a caption is instead copied
        // untouched, as the next test shows.
        EXPECT_FALSE(written.contains(QLatin1String("[IPTC]"))) << written.toStdString();
        EXPECT_FALSE(written.contains(QLatin1String("Lyon"))) << written.toStdString();
        // Orientation and Make must survive the rewrite; the regular expression allows for
        // exiftool's padding before the colon.
        EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("Orientation\\s*: 6"))))
            << written.toStdString();
        EXPECT_TRUE(written.contains(QLatin1String("Corvia Test")));
        // identify's %Q format gives the JPEG quality of the rewritten file, expected to be 92.
        EXPECT_EQ(run(QStringLiteral("identify"), { QStringLiteral("-format"), QStringLiteral("%Q"), fileOf(result) }),
            QStringLiteral("92"));
        // The stored pixels are not turned: the orientation entry still does that.
        EXPECT_EQ(QImageReader(fileOf(result)).size(), QSize(120, 80));
        // Stored as 120 x 80 with Orientation 6, the picture is reported as the upright 80 x 120.
        EXPECT_EQ(result.pixelSize, QSizeF(80, 120));
    }
}

// The caption is the only IPTC field and is not a place, so nothing counts as location and the
// file is copied byte for byte.
TEST_F(FeedbackImagePreparationTest, CaptionOnlyIptcIsNoLocationAndIsCopied)
{
    const QString path = source(QStringLiteral("caption.jpg"));
    ASSERT_TRUE(writePicture(markedPicture({ 40, 30 }), path, "jpeg"));
    ASSERT_TRUE(tag(path, { QStringLiteral("-IPTC:Caption-Abstract=Blue mug") }));
    const Prepared result = prepared(path);
    EXPECT_EQ(readFile(fileOf(result)), readFile(path));
}

TEST_F(FeedbackImagePreparationTest, HeicTurnedByItsOrientationReportsTheUprightSize)
{
    const QString path = source(QStringLiteral("phone.heic"));
    // Orientation 6 turns this 4032 x 3024 picture to 3024 x 4032 upright. The thumbnail's longer
    // side becomes 480, so the other is 3024 × 480 / 4032 = 360, giving 360 x 480.
    QImage picture = markedPicture({ 4032, 3024 });
    ASSERT_TRUE(writeHeic(picture, path, 6));

    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/heic"));
    EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("heic"));
    EXPECT_EQ(readFile(fileOf(result)), readFile(path));
    EXPECT_EQ(result.pixelSize, QSizeF(3024, 4032));
    ASSERT_EQ(result.thumbnail.size(), QSize(360, 480));
    // Turned clockwise, the red corner lands top right.
    EXPECT_GT(qRed(result.thumbnail.pixel(340, 10)), 200);
    EXPECT_LT(qRed(result.thumbnail.pixel(10, 10)), 100);
    EXPECT_TRUE(run(QStringLiteral("heif-info"), { fileOf(result) }).contains(QLatin1String("image: 3024x4032")));
}

// A located HEIC is rewritten but stays HEIC, unlike other formats, which become PNG. GPS goes and
// Make stays. Both heif-info and fullImage give 48 x 64 for the stored 64 x 48 tagged with
// orientation 6.
TEST_F(FeedbackImagePreparationTest, LocatedHeicIsWrittenAgainAsHeicWithoutGps)
{
    const QString path = source(QStringLiteral("located.heic"));
    ASSERT_TRUE(writeHeic(markedPicture({ 64, 48 }), path, 6));
    ASSERT_TRUE(tag(path,
        { QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N"),
            QStringLiteral("-Make=Corvia Test") }));
    ASSERT_TRUE(exif(path).contains(QLatin1String("GPS")));

    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/heic"));
    const QString written = exif(fileOf(result));
    EXPECT_FALSE(written.contains(QLatin1String("GPS"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QLatin1String("Corvia Test"))) << written.toStdString();
    EXPECT_TRUE(run(QStringLiteral("heif-info"), { fileOf(result) }).contains(QLatin1String("48x64")));
    EXPECT_EQ(fullImage(fileOf(result), 4096).size(), QSize(48, 64));
}

// Formats we don't send as they are become an upright PNG at full size, with none of their
// metadata.
TEST_F(FeedbackImagePreparationTest, OtherFormatsBecomeUprightPngWithoutMetadata)
{
    // upright is the size expected once any orientation tag is applied. Only the TIFF case carries
    // one, so only it turns 90 x 60 into 60 x 90.
    struct Case {
        const char* name;
        const char* format;
        QStringList tags;
        QSize upright;
    };
    const Case cases[] = {
        { "anim.gif", "gif", {}, { 90, 60 } },
        { "scan.tiff", "tiff",
            { QStringLiteral("-Orientation=6"), QStringLiteral("-GPSLatitude=48.85"),
                QStringLiteral("-Make=Corvia Test") },
            { 60, 90 } },
        { "paint.bmp", "bmp", {}, { 90, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString::fromLatin1(c.name));
        ASSERT_TRUE(writePicture(markedPicture({ 90, 60 }), path, c.format));
        if (!c.tags.isEmpty()) {
            ASSERT_TRUE(tag(path, c.tags));
        }

        const Prepared result = prepared(path);
        EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/png"));
        EXPECT_EQ(QFileInfo(fileOf(result)).suffix(), QStringLiteral("png"));
        EXPECT_EQ(result.pixelSize, QSizeF(c.upright));
        const QImage png(fileOf(result));
        ASSERT_EQ(png.size(), c.upright);
        // The red corner is top left once upright (top right when turned clockwise).
        const QPoint corner = c.upright.width() < c.upright.height() ? QPoint(c.upright.width() - 3, 2) : QPoint(2, 2);
        EXPECT_GT(qRed(png.pixel(corner)), 200);
        const QString chunks = run(QStringLiteral("pngcheck"), { QStringLiteral("-v"), fileOf(result) });
        ASSERT_FALSE(chunks.isNull());
        // These are the PNG chunk types that carry EXIF and text metadata, and none of them may
        // appear in the converted file.
        for (const char* metadata : { "eXIf", "tEXt", "zTXt", "iTXt" })
            EXPECT_FALSE(chunks.contains(QLatin1String(metadata))) << metadata << chunks.toStdString();
    }
}

// 36 megapixels decode to more than Qt's default limit of 128 MB.
TEST_F(FeedbackImagePreparationTest, PictureAboveQtsDefaultDecodeLimitIsConverted)
{
    // 6000 x 6000 gives the 36 megapixels. The PNG must still hold all 6000 x 6000 pixels. For a
    // square, both sides of the thumbnail scale to the 480 limit.
    const QString path = source(QStringLiteral("scan.tiff"));
    QImageWriter writer(path, "tiff");
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(markedPicture({ 6000, 6000 })));

    const Prepared result = prepared(path);
    EXPECT_EQ(result.attachment.contentType, QStringLiteral("image/png"));
    EXPECT_EQ(QImageReader(fileOf(result)).size(), QSize(6000, 6000));
    EXPECT_EQ(result.thumbnail.size(), QSize(480, 480));
}

// Every pick here cannot be decoded: text, 4096 copies of one byte, an empty file, a PNG signature
// with nothing after it, a folder and a FIFO with picture names, and a path that does not exist.
TEST_F(FeedbackImagePreparationTest, UnreadableFilesFailAndLeaveNothingBehind)
{
    writeFile(source(QStringLiteral("notes.txt")), "not a picture");
    writeFile(source(QStringLiteral("blob")), QByteArray(4096, '\x17'));
    writeFile(source(QStringLiteral("empty.jpg")), {});
    writeFile(source(QStringLiteral("cut.png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QDir().mkpath(source(QStringLiteral("folder.png")));
    // mkfifo must succeed, otherwise the pipe case would quietly become a missing-file case.
    ASSERT_EQ(::mkfifo(source(QStringLiteral("pipe.jpg")).toLocal8Bit().constData(), 0600), 0);

    for (const char* name : { "notes.txt", "blob", "empty.jpg", "cut.png", "folder.png", "pipe.jpg", "missing.png" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(prepare({ source(QString::fromLatin1(name)), false }, report())), Failure::unreadable);
    }
    // No failure may leave a partly written file in the report folder.
    EXPECT_TRUE(reportFiles().isEmpty()) << reportFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(FeedbackImagePreparationTest, OwnedPicksGoWhateverTheOutcomeAndUsersFilesStay)
{
    const QString picture = source(QStringLiteral("pasted.png"));
    const QString text = source(QStringLiteral("pasted.txt"));
    // Owned picks are deleted after success and failure alike, while picks that are not owned
    // stay. Both files are written again on each pass, because the owned pass removes them.
    for (bool owned : { true, false }) {
        SCOPED_TRACE(owned);
        ASSERT_TRUE(writePicture(markedPicture({ 20, 10 }), picture, "png"));
        writeFile(text, "text");
        EXPECT_TRUE(std::holds_alternative<Prepared>(prepare({ picture, owned }, report())));
        EXPECT_EQ(failureOf(prepare({ text, owned }, report())), Failure::unreadable);
        EXPECT_EQ(QFileInfo::exists(picture), !owned);
        EXPECT_EQ(QFileInfo::exists(text), !owned);
    }
}

// A picture whose size isn't known ahead is decoded at its own size, not squeezed into 1 x 1.
TEST_F(FeedbackImagePreparationTest, PictureOfUnknownSizeIsConvertedAtItsOwnSize)
{
    const QString path = source(QStringLiteral("unknown.gif"));
    ASSERT_TRUE(writePicture(markedPicture({ 600, 200 }), path, "gif"));
    std::optional<Picture> picture = Picture::open(path);
    ASSERT_TRUE(picture);
    // forgetSize drops the size learned when opening, so preparation cannot size the decode ahead
    // of time.
    picture->forgetSize();

    const Result result = prepareImage(*picture, report());
    ASSERT_TRUE(std::holds_alternative<Prepared>(result));
    const Prepared& prepared = std::get<Prepared>(result);
    // With no known size, pixelSize is reported as 0 x 0, yet the written PNG still holds all 600
    // x 200 pixels.
    EXPECT_EQ(prepared.pixelSize, QSizeF(0, 0));
    EXPECT_EQ(QImage(fileOf(prepared)).size(), QSize(600, 200));
    // The thumbnail's longer side scales to 480: 600 becomes 480, and 200 × 480 / 600 = 160.
    EXPECT_EQ(prepared.thumbnail.size(), QSize(480, 160));
    // A limit of 300 on the longer side halves 600 x 200 to 300 x 100.
    EXPECT_EQ(fullImage(*picture, 300).size(), QSize(300, 100));
}

TEST_F(FeedbackImagePreparationTest, FullImageIsUprightLimitedAndNeverEnlarged)
{
    struct Case {
        QSize stored;
        int orientation;
        QSize expected;
    };
    // 6000 x 4000 limited to 4096 gives 4000 × 4096 / 6000 = 2730.7, rounded to 2731. Orientation
    // 6 turns that into 2731 x 4096. 1000 x 800 is under the limit and is not enlarged.
    const Case cases[] = {
        { { 6000, 4000 }, 1, { 4096, 2731 } },
        { { 6000, 4000 }, 6, { 2731, 4096 } },
        { { 1000, 800 }, 1, { 1000, 800 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // One path is overwritten for each case, and only orientations other than 1 are tagged.
        const QString path = source(QStringLiteral("full.jpg"));
        ASSERT_TRUE(writePicture(markedPicture(c.stored), path, "jpeg"));
        if (c.orientation != 1) {
            ASSERT_TRUE(tag(path, { QStringLiteral("-Orientation=%1").arg(c.orientation) }));
        }
        EXPECT_EQ(fullImage(path, 4096).size(), c.expected);
    }
    // A missing file gives a null image.
    EXPECT_TRUE(fullImage(source(QStringLiteral("none.jpg")), 4096).isNull());
}

TEST(FeedbackImageHelpers, CenterCropTakesTheLargestCentredPart)
{
    QImage image = markedPicture({ 400, 300 });
    struct Case {
        QSize size;
        qreal aspect;
        QRect expected;
    };
    // For 400 x 300, aspect 1.0 keeps the full height with a 300-wide square at x = (400 − 300) /
    // 2 = 50. Aspect 0.5 gives a 150-wide part at x = 125. A portrait 300 x 400 is cropped
    // vertically at y = 50. Zero, negative and very large aspects give back the whole image.
    const Case cases[] = {
        { { 400, 300 }, 1.0, { 50, 0, 300, 300 } },
        { { 400, 300 }, 4.0 / 3.0, { 0, 0, 400, 300 } },
        { { 400, 300 }, 0.5, { 125, 0, 150, 300 } },
        { { 300, 400 }, 1.0, { 0, 50, 300, 300 } },
        { { 400, 300 }, 0.0, { 0, 0, 400, 300 } },
        { { 400, 300 }, -1.0, { 0, 0, 400, 300 } },
        { { 400, 300 }, 1000.0, { 0, 0, 400, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        const QImage original = markedPicture(c.size);
        const QImage cropped = centerCrop(original, c.aspect);
        EXPECT_EQ(cropped, original.copy(c.expected));
    }
    // A null image crops to a null image.
    EXPECT_TRUE(centerCrop(QImage(), 1.0).isNull());
}

namespace {

// Kernel copies as file systems answer them: refused before any byte (another file system),
// refused with an errno nobody lists (NFS leaks ENOTSUPP, 524) after a first part went over, or
// failing part-way after writing bytes of its own.
ssize_t refusedAtOnce(int, int, std::size_t)
{
    // Fails with EXDEV before writing any byte, so place has to do the whole copy another way.
    errno = EXDEV;
    return -1;
}

ssize_t refusedAfterAPart(int in, int out, std::size_t length)
{
    // Copies at most 1000 bytes with the real kernel copy, and only while the output is still at
    // offset zero. Any later call fails with errno 524, so place must complete the file after a
    // partial copy.
    if (::lseek(out, 0, SEEK_CUR) == 0)
        return copyFileRange(in, out, std::min<std::size_t>(length, 1000));
    errno = 524;
    return -1;
}

ssize_t failsAfterWritingItsOwn(int, int out, std::size_t)
{
    // Writes four bytes of its own and then fails with EIO; the byte-for-byte check below requires
    // that place does not keep those bytes.
    if (::write(out, "junk", 4) != 4)
        return -1;
    errno = EIO;
    return -1;
}

} // namespace

TEST(FeedbackImageHelpers, PlaceCopiesByteForByteWhereverTheKernelCopyIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 300,000 bytes are filled with a pattern that depends on position, so a lost, repeated or
    // shifted chunk would change the comparison.
    QByteArray bytes(300'000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    const QString from = folder.filePath(QStringLiteral("picked.jpg"));
    writeFile(from, bytes);
    const std::pair<const char*, KernelCopy> copies[] = {
        { "kernel", copyFileRange },
        { "refused at once", refusedAtOnce },
        { "refused after a part", refusedAfterAPart },
        { "fails after writing its own", failsAfterWritingItsOwn },
    };
    for (const auto& [label, copy] : copies) {
        SCOPED_TRACE(label);
        // Each copier writes into report, a folder not yet made in this fresh directory, so place
        // must create it.
        const QString to = folder.filePath(QStringLiteral("report/%1.jpeg").arg(QLatin1String(label)));
        ASSERT_TRUE(place(from, to, copy));
        EXPECT_TRUE(readFile(to) == bytes);
        // The copy must not be readable by group or others.
        EXPECT_EQ(QFileInfo(to).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
    // What no copy can mend still fails, and leaves nothing behind.
    EXPECT_FALSE(place(
        folder.filePath(QStringLiteral("missing.jpg")), folder.filePath(QStringLiteral("report/x")), refusedAtOnce));
    // Placing a file onto itself fails, and the file must keep its bytes.
    EXPECT_FALSE(place(from, from, refusedAtOnce));
    EXPECT_TRUE(readFile(from) == bytes);
}

TEST(FeedbackImageHelpers, LocationIsGpsIptcPlaceOrXmpPlace)
{
    struct Case {
        QStringList keys;
        bool located;
    };
    // Only GPS keys and IPTC or XMP place keys count as location. Captions, titles, orientation
    // and dates do not, and neither does an empty key list.
    const Case cases[] = {
        { {}, false },
        { { QStringLiteral("Exif.Image.Orientation"), QStringLiteral("Exif.Photo.DateTimeOriginal") }, false },
        { { QStringLiteral("Exif.GPSInfo.GPSVersionID") }, true },
        { { QStringLiteral("Iptc.Application2.Caption") }, false },
        { { QStringLiteral("Iptc.Application2.City") }, true },
        { { QStringLiteral("Iptc.Application2.SubLocation") }, true },
        { { QStringLiteral("Iptc.Application2.ProvinceState") }, true },
        { { QStringLiteral("Iptc.Application2.CountryName") }, true },
        { { QStringLiteral("Iptc.Application2.CountryCode") }, true },
        { { QStringLiteral("Xmp.dc.title") }, false },
        { { QStringLiteral("Xmp.exif.GPSLatitude") }, true },
        { { QStringLiteral("Xmp.photoshop.Country") }, true },
        { { QStringLiteral("Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City") }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasLocation(c.keys), c.located) << c.keys.join(QLatin1Char(',')).toStdString();
}

TEST(FeedbackImageHelpers, ContentTypesKindsAndExtensions)
{
    const QMimeDatabase database;
    struct Case {
        const char* type;
        std::optional<Kind> kind;
        std::optional<QString> contentType;
        const char* extension;
    };
    // image/heif maps to the image/heic content type. GIF and SVG are images with no content type
    // to send unchanged, which is why GIF became PNG above. application/octet-stream takes img as
    // its extension.
    const Case cases[] = {
        { "image/png", Kind::image, QStringLiteral("image/png"), "png" },
        { "image/jpeg", Kind::image, QStringLiteral("image/jpeg"), "jpeg" },
        { "image/heic", Kind::image, QStringLiteral("image/heic"), "heic" },
        { "image/heif", Kind::image, QStringLiteral("image/heic"), "heic" },
        { "image/gif", Kind::image, std::nullopt, "gif" },
        { "image/svg+xml", Kind::image, std::nullopt, "svg" },
        { "video/quicktime", Kind::video, std::nullopt, "mov" },
        { "video/mp4", Kind::video, std::nullopt, "mp4" },
        { "video/x-matroska", Kind::video, std::nullopt, "mkv" },
        { "text/plain", std::nullopt, std::nullopt, "txt" },
        { "application/octet-stream", std::nullopt, std::nullopt, "img" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(c.type));
        ASSERT_TRUE(type.isValid());
        EXPECT_EQ(kind(type), c.kind);
        EXPECT_EQ(imageContentType(type), c.contentType);
        EXPECT_EQ(preferredExtension(type), QString::fromLatin1(c.extension));
    }
    // An invalid MIME type has no kind.
    EXPECT_EQ(kind(QMimeType()), std::nullopt);
}

// A file with no extension is recognised as an image by its content. Absent files are classed by
// their name alone, and a PDF name gives no kind. A FIFO named .mp4 is still classed as video.
TEST_F(FeedbackImagePreparationTest, KindComesFromNameAndContentAndFromTheNameAloneWhenUnreadable)
{
    const QString unnamed = source(QStringLiteral("picture"));
    ASSERT_TRUE(writePicture(markedPicture({ 8, 8 }), unnamed, "png"));
    EXPECT_EQ(kind(unnamed), Kind::image);
    EXPECT_EQ(kind(source(QStringLiteral("absent.mov"))), Kind::video);
    EXPECT_EQ(kind(source(QStringLiteral("absent.jpeg"))), Kind::image);
    EXPECT_EQ(kind(source(QStringLiteral("absent.pdf"))), std::nullopt);
    ASSERT_EQ(::mkfifo(source(QStringLiteral("pipe.mp4")).toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(kind(source(QStringLiteral("pipe.mp4"))), Kind::video);
}
