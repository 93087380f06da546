#include "RasterImage.h"

#include "Cancellation.h"
#include "DrawnCutouts.h"
#include "HeifDecoder.h"
#include "HeifLibrary.h"
#include "PhotoError.h"
#include "PhotoFileTypes.h"
#include "PngDecoder.h"
#include "PngDecoderChecksum.h"
#include "PngEncoder.h"
#include "RasterFixtures.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <malloc.h>
#include <zlib.h>

using namespace corvia;
using namespace RasterFixtures;

namespace {

std::array<int, 4> pixelAt(const QImage& image, int x, int y)
{
    return RasterFixtures::pixelAt(RasterImage(image), x, y);
}

void expectNear(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}

void expectUnreadable(const QByteArray& data, const char* what)
{
    try {
        RasterImage::decode(data, 4096);
        ADD_FAILURE() << what << " decoded";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoError::Kind::unreadableImage) << what;
    }
}

// Smooth runs and noise, so the PNG encoder picks every filter somewhere.
QImage noise(int width, int height, bool opaque)
{
    QImage image(width, height, QImage::Format_ARGB32);
    std::uint32_t seed = std::uint32_t(width * 7919 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int smooth = (x + y) % 256;
            image.setPixel(x, y,
                qRgba(
                    smooth, (seed >> 8) & 0xFF, x % 3 ? smooth : (seed >> 16) & 0xFF, opaque ? 255 : int(seed >> 24)));
        }
    return image;
}

std::uint32_t crc32(const char* data, qsizetype size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= std::uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A real 1 × 1 PNG whose header claims `width` × `height`, with a correct checksum.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png = written(filled(1, 1, qRgb(1, 2, 3)), "png");
    putBigEndian32(png, 16, width);
    putBigEndian32(png, 20, height);
    putBigEndian32(png, 29, crc32(png.constData() + 12, 17));
    return png;
}

// A real 8 × 8 JPEG whose frame header claims `width` × `height`.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = written(filled(8, 8, qRgb(9, 9, 9)), "jpeg");
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
    return jpeg;
}

// The segments with `marker` of a JPEG before its scan, each from its marker to its end.
QList<QByteArray> jpegSegments(const QByteArray& jpeg, int marker)
{
    QList<QByteArray> segments;
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    qsizetype position = 2;
    while (position + 4 <= jpeg.size() && b[position] == 0xFF && b[position + 1] != 0xDA) {
        const qsizetype length = (b[position + 2] << 8) | b[position + 3];
        if (b[position + 1] == marker)
            segments.append(jpeg.mid(position, 2 + length));
        position += 2 + length;
    }
    return segments;
}

} // namespace

TEST(RasterImageTests, convertsAnySourceToPremultipliedRgbaInMemoryOrder)
{
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 100, 0, 128));
    straight.setPixel(1, 0, qRgba(10, 20, 30, 255));
    const RasterImage raster(straight);

    ASSERT_EQ(raster.pixels().size(), 8u);
    expectNear(pixelAt(raster, 0, 0), { 128, 50, 0, 128 }, 1);
    EXPECT_EQ(pixelAt(raster, 1, 0), (std::array<int, 4> { 10, 20, 30, 255 }));
    EXPECT_EQ(raster.image().format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(raster.image().colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_THROW(RasterImage { QImage() }, PhotoError);
}

TEST(RasterImageTests, copiesDoNotShareEdits)
{
    RasterImage original(filled(2, 2, qRgb(50, 60, 70)));
    RasterImage copy = original;
    copy.pixels()[0] = 0;
    EXPECT_EQ(pixelAt(original, 0, 0)[0], 50);
    EXPECT_FALSE(copy == original);
}

TEST(RasterImageTests, contentBoundsCountAlphaFromNine)
{
    struct Case {
        const char* name;
        QList<std::pair<QPoint, int>> visible; // position and alpha
        QRect expected;
    };
    const Case cases[] = {
        { "nothing visible gives the whole picture", {}, QRect(0, 0, 10, 8) },
        { "alpha 8 is a fringe", { { QPoint(3, 3), 8 } }, QRect(0, 0, 10, 8) },
        { "alpha 9 counts", { { QPoint(3, 2), 9 } }, QRect(3, 2, 1, 1) },
        { "spans all visible pixels", { { QPoint(1, 6), 255 }, { QPoint(8, 1), 40 } }, QRect(1, 1, 8, 6) },
    };
    for (const Case& c : cases) {
        QImage image = filled(10, 8, qRgba(0, 0, 0, 0));
        for (const auto& [point, alpha] : c.visible)
            image.setPixel(point, qRgba(0, 0, 0, alpha));
        EXPECT_EQ(RasterImage(image).contentBounds(), c.expected) << c.name;
    }
}

TEST(RasterImageTests, decodeBoundsTheLongerSideAndNeverEnlarges)
{
    const QImage picture = filled(300, 200, qRgb(200, 30, 30), QImage::Format_RGB32);
    struct Case {
        const char* format;
        int maximum;
        QSize expected;
    };
    const Case cases[] = {
        { "png", 100, QSize(100, 67) },
        { "jpeg", 100, QSize(100, 67) },
        { "jpeg", 200, QSize(200, 133) },
        { "png", 300, QSize(300, 200) },
        { "webp", 4096, QSize(300, 200) },
        { "tiff", 150, QSize(150, 100) },
    };
    for (const Case& c : cases) {
        const QImage decoded = RasterImage::decode(written(picture, c.format, 95), c.maximum);
        EXPECT_EQ(decoded.size(), c.expected) << c.format << " at " << c.maximum;
        EXPECT_EQ(decoded.format(), RasterImage::pixelFormat);
        expectNear(pixelAt(decoded, decoded.width() / 2, decoded.height() / 2), { 200, 30, 30, 255 }, 6);
    }
}

TEST(RasterImageTests, decodeTurnsAnExifOrientedJpegUpright)
{
    // Stored 40 × 20 with red on the left; orientation 6 means the stored left edge is the top.
    QImage stored = filled(40, 20, qRgb(0, 0, 255), QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const QImage decoded = RasterImage::decode(withExifOrientation(written(stored, "jpeg", 95), 6), 4096);

    ASSERT_EQ(decoded.size(), QSize(20, 40));
    expectNear(pixelAt(decoded, 10, 5), { 255, 0, 0, 255 }, 12);
    expectNear(pixelAt(decoded, 10, 34), { 0, 0, 255, 255 }, 12);
}

TEST(RasterImageTests, decodeReadsHeicUprightAndBounded)
{
    QImage stored = filled(64, 32, qRgb(30, 200, 40), QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            stored.setPixel(x, y, qRgb(230, 230, 230));
    const QByteArray file = heic(stored, heif_orientation_rotate_90_cw);

    const QImage decoded = RasterImage::decode(file, 4096);
    ASSERT_EQ(decoded.size(), QSize(32, 64));
    expectNear(pixelAt(decoded, 16, 10), { 230, 230, 230, 255 }, 10);
    expectNear(pixelAt(decoded, 16, 54), { 30, 200, 40, 255 }, 10);

    EXPECT_EQ(RasterImage::decode(file, 16).size(), QSize(8, 16));
    expectUnreadable(file.left(file.size() * 2 / 3), "truncated HEIC");
}

// libheif decodes a picture whole, so a HEIF picture is decoded only while its full-size bitmap
// fits the working size's; one pixel more, in the stated size or in a grid's canvas, and it is
// refused before decoding.
TEST(RasterImageTests, heifPicturesAreDecodedOnlyWithinTheBitmapBudget)
{
    EXPECT_EQ(RasterImage::decode(heicGrid(QSize(4096, 4096)), 1024).size(), QSize(1024, 1024));
    expectUnreadable(heicGrid(QSize(4097, 4096)), "a grid one column over the budget");
    expectUnreadable(heicGrid(QSize(7900, 7900)), "a grid of 7900 × 7900");

    const HeifDecoder within(heicGrid(QSize(4096, 4096)));
    EXPECT_TRUE(within.fitsBitmapBudget());
    const HeifDecoder beyond(heicGrid(QSize(4096, 4097)));
    EXPECT_FALSE(beyond.fitsBitmapBudget());
}

// libheif hands back the colour description together with an error when it does not know the
// transfer value; the photo still decodes, as sRGB, and the description is freed every time.
TEST(RasterImageTests, heicWithAnUnknownColourTransferDecodesAndKeepsNoMemory)
{
    const QImage picture = filled(16, 16, qRgb(200, 100, 50), QImage::Format_RGB32);
    const QByteArray unknown = heicWithTransfer(picture, 99);
    ASSERT_NE(unknown, heicWithTransfer(picture, heif_transfer_characteristic_ITU_R_BT_709_5));

    const QImage decoded = RasterImage::decode(unknown, 4096);
    ASSERT_EQ(decoded.size(), QSize(16, 16));
    expectNear(pixelAt(decoded, 8, 8), { 200, 100, 50, 255 }, 12);

    // The heap in use after many decodes is what it was after the first few: each leaked
    // description would add some 50 bytes.
    for (int warmUp = 0; warmUp < 10; ++warmUp)
        RasterImage::decode(unknown, 4096);
    const std::size_t before = mallinfo2().uordblks;
    for (int repeat = 0; repeat < 200; ++repeat)
        RasterImage::decode(unknown, 4096);
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 200 * 16) << after - before << " bytes more in use";
}

// The band reader's checksum must be zlib's to the bit: around the 16-byte steps and the
// 5552-byte reductions, for bytes at their largest (where sums come closest to overflowing), and
// continued from an earlier checksum as the bands are.
TEST(RasterImageTests, bandChecksumIsZlibsAdler32)
{
    std::vector<unsigned char> random(200000);
    std::uint32_t state = 12345;
    for (unsigned char& byte : random)
        byte = static_cast<unsigned char>((state = state * 1664525 + 1013904223) >> 24);
    const std::vector<unsigned char> full(random.size(), 0xff);
    const std::size_t lengths[] = { 0, 1, 15, 16, 17, 5551, 5552, 5553, 5552 * 3 + 7, 65536, 200000 };
    for (const std::vector<unsigned char>* bytes : { &std::as_const(random), &full })
        for (const std::size_t length : lengths)
            for (const uLong start : { 1ul, adler32(1, full.data(), 1000), 0xfff0fff0ul % 65521 | (65520ul << 16) }) {
                SCOPED_TRACE(testing::Message()
                    << length << (bytes == &full ? " bytes of 0xff" : " random bytes") << ", from " << start);
                EXPECT_EQ(adler32Continued(std::uint32_t(start), bytes->data(), length),
                    adler32(start, bytes->data(), uInt(length)));
            }
}

// HEIF files are told apart from other data before libheif is loaded, by the file type box it
// looks for first; the answer must stay libheif's own for every kind of header.
TEST(RasterImageTests, heifFilesAreToldApartAsLibheifTellsThem)
{
    const auto header = [](const char* box, const char* brand) {
        QByteArray data("\0\0\0\x18", 4);
        return data + box + brand + QByteArray(12, '\0');
    };
    const QByteArray heicFile = heic(filled(8, 8, qRgb(10, 20, 30), QImage::Format_RGB32));
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        { "HEIC", heicFile },
        { "HEIC header", header("ftyp", "heic") },
        { "AVIF header", header("ftyp", "avif") },
        { "HEIF sequence", header("ftyp", "msf1") },
        { "bare mif1 (libheif is unsure)", header("ftyp", "mif1") },
        { "MP4", header("ftyp", "isom") },
        { "QuickTime", header("ftyp", "qt  ") },
        { "brand without its box", header("free", "heic") },
        { "box at the wrong place", QByteArray("ftyp") + header("xxxx", "heic") },
        { "too short", header("ftyp", "heic").left(11) },
        { "PNG", RasterImage::encode(filled(4, 4, qRgb(1, 2, 3), QImage::Format_RGB32), PhotoExportFormat::png) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const heif_filetype_result libheif = c.data.size() < 12
            ? heif_filetype_maybe
            : heif_check_filetype(reinterpret_cast<const uint8_t*>(c.data.constData()), int(c.data.size()));
        EXPECT_EQ(HeifDecoder::recognizes(c.data),
            libheif == heif_filetype_yes_supported || libheif == heif_filetype_yes_unsupported);
    }
    EXPECT_TRUE(HeifDecoder::recognizes(heicFile));
    // The library is found by its runtime name, with every function the decoder calls; a
    // machine without it gets none rather than a half-usable table.
    EXPECT_TRUE(HeifLibrary::load(HeifLibrary::file));
    EXPECT_FALSE(HeifLibrary::load("libheif-absent.so.1"));
}

// The header's answer must be the size the picture decodes to, upright, or a background would
// be decoded too small (and drawn blurred) or needlessly large.
TEST(RasterImageTests, uprightSizeIsTheSizeDecodeGives)
{
    const QImage picture = filled(40, 20, qRgb(200, 30, 30), QImage::Format_RGB32);
    const struct {
        const char* name;
        QByteArray data;
    } known[] = {
        { "PNG", RasterImage::encode(picture, PhotoExportFormat::png) },
        { "PNG not of ours", written(picture, "png") },
        { "JPEG", written(picture, "jpeg", 90) },
        { "JPEG turned by its orientation", withExifOrientation(written(picture, "jpeg", 90), 6) },
        { "WebP", written(picture, "webp", 90) },
    };
    for (const auto& c : known) {
        SCOPED_TRACE(c.name);
        const std::optional<QSize> size = RasterImage::uprightSize(c.data);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, RasterImage::decode(c.data, 16384).size());
    }
    // A HEIC's rotation and crop, and a GIF's canvas, show only in decoding; data decode()
    // refuses has no size.
    EXPECT_EQ(RasterImage::uprightSize(heic(picture, heif_orientation_rotate_90_cw)), std::nullopt);
    EXPECT_EQ(RasterImage::uprightSize(gif(QSize(4, 2), QRect(0, 0, 4, 2), gifCodes({ 0, 1, 2, 3, 3, 2, 1, 0 }))),
        std::nullopt);
    EXPECT_EQ(RasterImage::uprightSize(QByteArray("not a picture")), std::nullopt);
    EXPECT_EQ(RasterImage::uprightSize({}), std::nullopt);
}

TEST(RasterImageTests, decodeConvertsTaggedColorSpacesToSrgb)
{
    QImage wide = filled(4, 4, qRgb(40, 180, 90), QImage::Format_RGB32);
    wide.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QImage decoded = RasterImage::decode(written(wide, "png"), 4096);
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Adobe RGB's green is far outside sRGB: the same numbers mean a more saturated colour.
    EXPECT_LT(pixelAt(decoded, 0, 0)[0], 20);
}

TEST(RasterImageTests, decodeRefusesBadInputWithTheUnreadableError)
{
    const QByteArray png = written(filled(16, 16, qRgb(90, 90, 90)), "png");
    const QByteArray jpeg = written(filled(64, 64, qRgb(90, 90, 90)), "jpeg");
    QByteArray corruptPng = png;
    corruptPng[20] = char(corruptPng[20] ^ 0x55); // header checksum no longer matches

    expectUnreadable({}, "empty data");
    expectUnreadable("just some text, not a picture", "text");
    expectUnreadable("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "SVG");
    expectUnreadable(png.left(png.size() - 20), "truncated PNG");
    expectUnreadable(jpeg.left(jpeg.size() / 2), "truncated JPEG");
    expectUnreadable(corruptPng, "corrupt PNG header");
    expectUnreadable(pngClaiming(0, 16), "zero-width PNG");
    expectUnreadable(pngClaiming(60000, 60000), "PNG bomb");
    expectUnreadable(jpegClaiming(65000, 65000), "JPEG bomb");
    EXPECT_THROW(RasterImage::decode(png, 0), PhotoError);
}

// What the import offers is what the decoder opens: a picture of every listed kind decodes, and
// pictures that Qt's readers here would open, but that are no photo files, are refused.
TEST(RasterImageTests, decodeOpensThePhotoFileTypesAndNoOtherFormat)
{
    const QImage picture = filled(24, 16, qRgb(200, 60, 30), QImage::Format_RGB32);
    const std::map<QString, QByteArray> photos {
        { "image/jpeg", written(picture, "jpeg") },
        { "image/png", written(picture, "png") },
        { "image/heif", heic(picture) },
        { "image/avif", avif(picture) },
        { "image/webp", written(picture, "webp") },
        { "image/tiff", written(picture, "tiff") },
        { "image/gif", gif(QSize(24, 16), QRect(0, 0, 24, 16), gifCodes(QList<int>(24 * 16, 0))) },
        { "image/bmp", written(picture, "bmp") },
    };
    QStringList sampled;
    for (const auto& [type, file] : photos) {
        SCOPED_TRACE(type.toStdString());
        sampled << type;
        const QImage decoded = RasterImage::decode(file, 4096);
        ASSERT_EQ(decoded.size(), QSize(24, 16));
        // The GIF's first palette entry is pure red.
        expectNear(pixelAt(decoded, 12, 8),
            type == "image/gif" ? std::array { 255, 0, 0, 255 } : std::array { 200, 60, 30, 255 }, 12);
    }
    QStringList listed = PhotoFileTypes::mimeTypes();
    listed.sort();
    EXPECT_EQ(sampled, listed);

    for (const char* format : { "ico", "ppm", "pgm", "xpm", "icns" }) {
        SCOPED_TRACE(format);
        const QByteArray file = written(picture, format);
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_FALSE(QImageReader(&buffer).read().isNull());
        expectUnreadable(file, format);
    }
}

TEST(RasterImageTests, decodeSurvivesDamagedFiles)
{
    // Every damaged file either decodes within the bounds or fails with the unreadable error;
    // none may crash or throw anything else.
    QImage picture = filled(48, 32, qRgb(180, 90, 40), QImage::Format_RGB32);
    for (int y = 8; y < 24; ++y)
        for (int x = 12; x < 36; ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 7, 200));
    const QByteArray files[] = {
        written(picture, "png"),
        written(picture, "jpeg"),
        written(picture, "webp"),
        written(picture, "tiff"),
        written(picture, "bmp"),
        heic(picture),
    };
    std::uint32_t seed = 99;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (const QByteArray& file : files) {
        for (int round = 0; round < 150; ++round) {
            QByteArray damaged = file;
            const int edits = 1 + int(next(4));
            for (int e = 0; e < edits; ++e)
                damaged[next(std::uint32_t(damaged.size()))] = char(next(256));
            if (round % 3 == 0)
                damaged.truncate(qsizetype(next(std::uint32_t(damaged.size()))));
            try {
                const QImage decoded = RasterImage::decode(damaged, 64);
                EXPECT_LE(std::max(decoded.width(), decoded.height()), 64);
            } catch (const PhotoError& error) {
                EXPECT_EQ(error.kind(), PhotoError::Kind::unreadableImage);
            }
        }
    }
}

TEST(RasterImageTests, decodeRefusesDataOverTheSizeLimitBeforeReadingIt)
{
    // A valid PNG padded after its end: a reader stops at the end chunk, so only the size check
    // can tell the two apart.
    QByteArray atLimit = written(filled(8, 8, qRgb(1, 2, 3)), "png");
    atLimit.append(QByteArray(RasterImage::maximumDataSize - atLimit.size(), '\0'));
    EXPECT_EQ(RasterImage::decode(atLimit, 4096).size(), QSize(8, 8));

    atLimit.append('\0');
    expectUnreadable(atLimit, "data one byte over the limit");
}

TEST(RasterImageTests, pngKeepsOnlyPixelChunksAndItsTransparency)
{
    QImage source = filled(6, 4, qRgba(0, 0, 0, 0));
    source.setPixel(1, 1, qRgba(255, 0, 0, 255));
    source.setPixel(2, 1, qRgba(0, 0, 255, 128));
    source.setText("Comment", "a note that must not travel");
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    source.setDotsPerMeterX(11811);

    const QByteArray png = RasterImage::encode(source, PhotoExportFormat::png);
    QList<QByteArray> chunks = pngChunks(png);
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end()); // image data may span chunks
    EXPECT_EQ(chunks, (QList<QByteArray> { "IHDR", "IDAT", "IEND" }));

    const QImage decoded = RasterImage::decode(png, 4096);
    EXPECT_EQ(pixelAt(decoded, 0, 0), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelAt(decoded, 1, 1)[3], 255);
    EXPECT_EQ(pixelAt(decoded, 2, 1)[3], 128);
}

TEST(RasterImageTests, pngRoundTripsPixelsAcrossManyRowBands)
{
    // Noise defeats any one filter; 300 rows span several independently compressed bands.
    QImage opaque(257, 300, QImage::Format_RGB32);
    QImage translucent(257, 300, QImage::Format_ARGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 257; ++x) {
            seed = seed * 1664525u + 1013904223u;
            opaque.setPixel(x, y, qRgb(x % 256, (seed >> 8) & 0xFF, y % 256));
            translucent.setPixel(x, y, qRgba((seed >> 16) & 0xFF, x % 256, y % 256, (seed >> 24) & 0xFF));
        }
    }
    const RasterImage opaqueRaster(opaque);
    EXPECT_EQ(
        RasterImage(RasterImage::decode(RasterImage::encode(opaque, PhotoExportFormat::png), 4096)), opaqueRaster);

    const RasterImage translucentRaster(translucent);
    const RasterImage decoded(RasterImage::decode(RasterImage::encode(translucent, PhotoExportFormat::png), 4096));
    const auto expected = translucentRaster.pixels();
    const auto actual = decoded.pixels();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], 1) << "byte " << i;
}

// Our own PNGs are read band by band on all cores; the pixels must be exactly those Qt's reader
// (libpng) gives for the same bytes, at every band split, with and without alpha, and any PNG
// that is not ours, or is damaged, must be left to the ordinary readers.
TEST(RasterImageTests, ownPngsReadBandByBandGiveTheOrdinaryReadersPixels)
{
    const QSize sizes[] = { { 1, 1 }, { 9, 63 }, { 5, 64 }, { 3, 65 }, { 130, 200 } };
    for (const QSize size : sizes) {
        for (const bool opaque : { true, false }) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << (opaque ? " RGB" : " RGBA"));
            const QByteArray png
                = RasterImage::encode(noise(size.width(), size.height(), opaque), PhotoExportFormat::png);
            const QImage ordinary = QImage::fromData(png, "PNG").convertToFormat(RasterImage::pixelFormat);
            const std::optional<QImage> banded = PngDecoder::decodeBands(png);
            ASSERT_TRUE(banded);
            ASSERT_EQ(banded->size(), size);
            for (int y = 0; y < size.height(); ++y)
                ASSERT_EQ(
                    std::memcmp(banded->constScanLine(y), ordinary.constScanLine(y), std::size_t(size.width()) * 4), 0)
                    << "row " << y;
            EXPECT_EQ(RasterImage(RasterImage::decode(png, 4096)), RasterImage(ordinary));
        }
    }

    const QByteArray ours = RasterImage::encode(noise(40, 150, false), PhotoExportFormat::png);
    QByteArray damaged = ours;
    damaged[damaged.indexOf("IDAT") + 20] = char(damaged[damaged.indexOf("IDAT") + 20] ^ 0x10);
    const QByteArray withText = [&] {
        QByteArray bytes = ours;
        QByteArray chunk;
        appendPngChunk(chunk, "tEXt", QByteArray("Comment\0note", 12));
        bytes.insert(33, chunk);
        return bytes;
    }();
    const struct {
        const char* name;
        QByteArray data;
    } others[] = {
        { "Qt's own PNG", written(noise(40, 150, false), "png") },
        { "ours with a damaged band", damaged },
        { "ours with a text chunk", withText },
        { "ours with bytes after the end", ours + "trailing" },
        { "ours cut short", ours.left(ours.size() - 20) },
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PngDecoder::decodeBands(c.data), std::nullopt);
    }
    expectUnreadable(damaged, "a PNG of ours with a damaged band");
    EXPECT_EQ(RasterImage(RasterImage::decode(withText, 4096)), RasterImage(RasterImage::decode(ours, 4096)));
}

// Shrinking our own PNGs on all cores, each core making a band of result rows, gives exactly
// the pixels of the reader that shrinks row by row, also where a source row straddles the
// border between two bands and when nothing straddles (a whole factor).
TEST(RasterImageTests, ownPngsShrunkOnAllCoresGiveTheRowReadersPixels)
{
    const struct {
        const char* name;
        QImage picture;
        QSize target;
    } cases[] = {
        { "RGBA by an odd factor", noise(700, 500, false), { 333, 97 } },
        { "RGB by a hair", noise(700, 500, true), { 699, 499 } },
        { "RGBA by a whole factor", noise(700, 500, false), { 350, 250 } },
        { "RGB, tall", noise(640, 1300, true), { 211, 1000 } },
        { "RGBA to one pixel", noise(640, 1300, false), { 1, 1 } },
        { "a cut-out, mostly clear", synthetic::bottleCutout(2), { 437, 583 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png
            = RasterImage::encode(c.picture.convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
        const QImage byRows = PngDecoder::decode(png, c.target);
        const std::optional<QImage> banded = PngDecoder::decodeBands(png, c.target);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->size(), c.target);
        ASSERT_EQ(banded->format(), byRows.format());
        for (int y = 0; y < c.target.height(); ++y)
            ASSERT_EQ(
                std::memcmp(banded->constScanLine(y), byRows.constScanLine(y), std::size_t(c.target.width()) * 4), 0)
                << "row " << y;
    }
    const QByteArray png = RasterImage::encode(noise(40, 30, false), PhotoExportFormat::png);
    EXPECT_EQ(PngDecoder::decodeBands(png, { 41, 30 }), std::nullopt);
    EXPECT_EQ(PngDecoder::decodeBands(png, { 40, 0 }), std::nullopt);

    // Damage the chunk checksums do not show (they are made anew): a changed byte in a later
    // band's data, and a changed checksum of the whole stream. The shrink reads each band where
    // it needs it, and must still refuse the file.
    const QByteArray large = RasterImage::encode(noise(700, 500, false), PhotoExportFormat::png);
    const auto withIdatByte = [&](int idat, int fromEnd) {
        QByteArray bytes = large;
        qsizetype type = -1;
        for (int i = 0; i <= idat; ++i)
            type = bytes.indexOf("IDAT", type + 1);
        const auto length = qsizetype(qFromBigEndian<quint32>(bytes.constData() + type - 4));
        const qsizetype at = fromEnd < 0 ? type + 4 + length / 2 : type + 4 + length - fromEnd;
        bytes[at] = char(bytes[at] ^ 0x5a);
        const quint32 crc
            = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + type), uInt(length + 4)));
        qToBigEndian(crc, bytes.data() + type + 4 + length);
        return bytes;
    };
    const int lastIdat = int(large.count("IDAT")) - 1;
    const struct {
        const char* name;
        QByteArray data;
    } damaged[] = {
        { "a later band's data", withIdatByte(3, -1) },
        { "the stream's checksum", withIdatByte(lastIdat, 1) },
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PngDecoder::decodeBands(c.data, { 333, 97 }), std::nullopt);
        EXPECT_EQ(PngDecoder::decodeBands(c.data), std::nullopt);
    }
}

// Shrinking adds up only the stretch of each row between its first and last pixel that is not
// clear. Marking both ends of every row with a faint pixel makes every stretch whole, and may
// change only the first and last result columns: all others must keep every bit, by both readers.
TEST(RasterImageTests, shrinkingSkipsClearEndsOfRowsWithoutChangingTheRest)
{
    const QImage cutout = synthetic::bottleCutout(2).convertToFormat(QImage::Format_ARGB32);
    QImage marked = cutout;
    for (int y = 0; y < marked.height(); ++y) {
        marked.setPixel(0, y, qRgba(200, 10, 10, 1));
        marked.setPixel(marked.width() - 1, y, qRgba(10, 10, 200, 1));
    }
    const QByteArray plain
        = RasterImage::encode(cutout.convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
    const QByteArray whole
        = RasterImage::encode(marked.convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
    for (const QSize target : { QSize(437, 583), QSize(300, 400), QSize(599, 799) }) {
        SCOPED_TRACE(testing::Message() << target.width() << "x" << target.height());
        const std::optional<QImage> plainBands = PngDecoder::decodeBands(plain, target);
        const std::optional<QImage> wholeBands = PngDecoder::decodeBands(whole, target);
        ASSERT_TRUE(plainBands && wholeBands);
        const QImage pairs[][2] = { { PngDecoder::decode(plain, target), PngDecoder::decode(whole, target) },
            { *plainBands, *wholeBands } };
        for (const auto& [skipped, added] : pairs)
            for (int y = 0; y < target.height(); ++y)
                ASSERT_EQ(std::memcmp(skipped.constScanLine(y) + 4, added.constScanLine(y) + 4,
                              std::size_t(target.width() - 2) * 4),
                    0)
                    << "row " << y;
    }
}

// Each row is stored with the filter whose output, read as signed bytes, has the smallest sum
// of magnitudes (the first of equals), and the first row of each 64-row band only with a filter
// that does not look at the row above. The file stays valid whatever filter is chosen, so only
// its size would show a wrong choice: the choices are checked against a plain reckoning of the
// five sums over the stored rows.
TEST(RasterImageTests, pngRowsUseTheFilterWithTheSmallestResiduals)
{
    // Bands of rows that favour each filter in turn: flat, left-to-right and top-to-bottom
    // ramps, diagonal ramps and noise.
    const auto picture = [](int width, int height, bool opaque) {
        QImage image(width, height, QImage::Format_ARGB32);
        std::uint32_t seed = 99;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int values[] = { 77, x * 3, y * 5, (x * 2 + y * 3) / 2, int(seed >> 24) };
                const int value = values[(y / 7) % 5] % 256;
                image.setPixel(
                    x, y, qRgba(value, (value + x) % 256, 255 - value, opaque ? 255 : 128 + int(seed >> 25)));
            }
        return image;
    };
    for (const bool opaque : { true, false }) {
        SCOPED_TRACE(opaque ? "RGB" : "RGBA");
        const int width = 53, height = 150, bpp = opaque ? 3 : 4;
        const QByteArray png = RasterImage::encode(picture(width, height, opaque), PhotoExportFormat::png);
        // The stored rows as a reader restores them, and the filter bytes the writer chose.
        const QImage stored
            = QImage::fromData(png, "PNG").convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
        QByteArray deflated;
        qsizetype position = 8;
        while (position + 12 <= png.size()) {
            const auto* b = reinterpret_cast<const unsigned char*>(png.constData() + position);
            const qsizetype length = (qsizetype(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            if (png.mid(position + 4, 4) == "IDAT")
                deflated.append(png.mid(position + 8, length));
            position += 12 + length;
        }
        const std::size_t rowLength = std::size_t(width * bpp);
        std::vector<unsigned char> filtered(std::size_t(height) * (rowLength + 1));
        uLongf filteredSize = uLongf(filtered.size());
        ASSERT_EQ(uncompress(filtered.data(), &filteredSize, reinterpret_cast<const Bytef*>(deflated.constData()),
                      uLong(deflated.size())),
            Z_OK);
        ASSERT_EQ(filteredSize, filtered.size());

        std::set<int> chosen;
        for (int y = 0; y < height; ++y) {
            const auto* row = stored.constScanLine(y);
            const auto* up = y > 0 ? stored.constScanLine(y - 1) : nullptr;
            std::array<long, 5> sums {};
            for (std::size_t i = 0; i < rowLength; ++i) {
                const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0;
                const int b = up ? up[i] : 0;
                const int c = up && i >= std::size_t(bpp) ? up[i - bpp] : 0;
                const int predictions[] = { 0, a, b, (a + b) / 2, PngEncoder::paeth(a, b, c) };
                for (int f = 0; f < 5; ++f)
                    sums[std::size_t(f)] += std::abs(int(std::int8_t(std::uint8_t(row[i] - predictions[f]))));
            }
            const auto end = sums.begin() + (y % PngEncoder::rowsPerBand == 0 ? 2 : 5);
            const int expected = int(std::min_element(sums.begin(), end) - sums.begin());
            ASSERT_EQ(filtered[std::size_t(y) * (rowLength + 1)], expected) << "row " << y;
            chosen.insert(expected);
        }
        EXPECT_EQ(chosen.size(), 5u);
    }
}

TEST(RasterImageTests, jpegIsWhiteWhereThePngIsTransparentAndCarriesNoMetadata)
{
    QImage source = filled(32, 16, qRgba(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            source.setPixel(x, y, qRgba(20, 40, 160, 255));
    source.setText("Description", "nothing of this may leave");

    const QByteArray jpeg = RasterImage::encode(source, PhotoExportFormat::jpeg);
    for (int marker : jpegMarkers(jpeg))
        EXPECT_FALSE((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) << "segment " << std::hex << marker;

    const QImage fromJpeg = RasterImage::decode(jpeg, 4096);
    const QImage fromPng = RasterImage::decode(RasterImage::encode(source, PhotoExportFormat::png), 4096);
    expectNear(pixelAt(fromJpeg, 4, 8), { 255, 255, 255, 255 }, 3);
    EXPECT_EQ(pixelAt(fromPng, 4, 8)[3], 0);
    expectNear(pixelAt(fromJpeg, 26, 8), { 20, 40, 160, 255 }, 8);
    EXPECT_THROW(RasterImage::encode(QImage(), PhotoExportFormat::jpeg), PhotoError);
}

// A render whose export was cancelled stops in encoding too: both encoders give up on a stop
// rather than handing back a file or failing as unreadable.
TEST(RasterImageTests, encodingEndsInCancellationOnceAskedToStop)
{
    const QImage picture = filled(300, 200, qRgba(10, 120, 40, 200));
    std::stop_source stop;
    stop.request_stop();
    for (const PhotoExportFormat format : { PhotoExportFormat::png, PhotoExportFormat::jpeg }) {
        SCOPED_TRACE(int(format));
        EXPECT_FALSE(RasterImage::encode(picture, format, std::stop_source().get_token()).isEmpty());
        EXPECT_THROW(RasterImage::encode(picture, format, stop.get_token()), Platform::CancellationError);
    }
}

// Columns of alternating saturated colours: any chroma subsampling blends neighbours into grey
// or purple, far outside what the quantisation alone changes.
TEST(RasterImageTests, jpegKeepsFullColourResolutionAtTheExportQuality)
{
    const QRgb stripes[] = { qRgb(220, 30, 40), qRgb(30, 60, 220), qRgb(40, 200, 60) };
    QImage source(48, 24, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, stripes[(x + y / 8) % 3]);

    const QByteArray jpeg = RasterImage::encode(source, PhotoExportFormat::jpeg);
    // Baseline frame: length, precision, height, width, component count, then per component
    // its id, its sampling factors (horizontal << 4 | vertical) and its table.
    const QList<QByteArray> frames = jpegSegments(jpeg, 0xC0);
    ASSERT_EQ(frames.size(), 1);
    const QByteArray& frame = frames.front();
    ASSERT_EQ(frame.size(), 2 + 8 + 3 * 3);
    EXPECT_EQ(qFromBigEndian<quint16>(frame.constData() + 5), 24);
    EXPECT_EQ(qFromBigEndian<quint16>(frame.constData() + 7), 48);
    ASSERT_EQ(int(frame[9]), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(int(std::uint8_t(frame[10 + 3 * c + 1])), 0x11) << "component " << c;
    // Quantisation as any writer's at quality 94.
    EXPECT_EQ(jpegSegments(jpeg, 0xDB), jpegSegments(written(source, "jpeg", 94), 0xDB));

    const QImage decoded = RasterImage::decode(jpeg, 4096);
    ASSERT_EQ(decoded.size(), source.size());
    int worst = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb expected = source.pixel(x, y);
            const std::array<int, 4> actual = pixelAt(decoded, x, y);
            worst = std::max({ worst, std::abs(actual[0] - qRed(expected)), std::abs(actual[1] - qGreen(expected)),
                std::abs(actual[2] - qBlue(expected)) });
        }
    EXPECT_LE(worst, 12);
}
