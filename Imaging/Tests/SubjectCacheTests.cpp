/*
 * Tests SubjectCache, whose prepared() decodes encoded picture bytes, optionally crops them to
 * their visible subject, and keeps a small least-recently-used set of results. Entries are keyed
 * by the bytes' content, the framing and the decode limit that decodeLimit derives from the
 * preview size. A hit hands out the same QImage again, which the tests detect through cacheKey.
 * Full-size requests and unreadable bytes leave the cache untouched.
 */
#include "SubjectCache.h"

#include "DrawnCutouts.h"
#include "PhotoError.h"
#include "RasterFixtures.h"
#include "RasterImage.h"

#include <QColorSpace>

#include <cstring>

#include <gtest/gtest.h>

namespace corvia {
namespace {

using RasterFixtures::filled;
using RasterFixtures::written;

// A 300 × 200 cut-out whose visible subject is the rectangle (50, 40, 100, 60).
QByteArray cutOut(QRgb colour = qRgb(200, 30, 30))
{
    // Opaque subject covers x 50 to 149 and y 40 to 99, so cropping gives 100 × 60.
    QImage image = filled(300, 200, qRgba(0, 0, 0, 0));
    for (int y = 40; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            image.setPixel(x, y, colour);
    // A faint fringe (alpha 8) outside the subject, which cropping ignores.
    image.setPixel(10, 10, qRgba(0, 0, 0, 8));
    // written encodes the image as PNG bytes, the form prepared() takes.
    return written(image, "png");
}

TEST(SubjectCache, decodesPreviewsAtTwiceTheirSizeUpToAFullDecode)
{
    // The limit is twice the preview, capped at 4096: 2047 gives 4094, while 2048 and 5000 both
    // give 4096.
    const std::pair<int, int> cases[]
        = { { 600, 1200 }, { 1200, 2400 }, { 2047, 4094 }, { 2048, 4096 }, { 5000, 4096 } };
    for (const auto& [preview, limit] : cases)
        EXPECT_EQ(SubjectCache::decodeLimit(preview), limit) << preview;

    SubjectCache cache;
    const QByteArray wide = written(filled(6000, 1000, qRgb(1, 2, 3), QImage::Format_RGB32), "png");
    // At preview 300 the limit is 600, so the 6000-pixel side shrinks to 600 and 1000 × 600 / 6000
    // gives 100; at 2048 the limit is 4096 and 682.67 rounds to 683.
    EXPECT_EQ(cache.prepared(wide, SubjectFraming::whole, 300).size(), QSize(600, 100));
    EXPECT_EQ(cache.prepared(wide, SubjectFraming::whole, 2048).size(), QSize(4096, 683));
}

TEST(SubjectCache, cropsACutOutToItsVisibleSubject)
{
    SubjectCache cache;
    EXPECT_EQ(cache.prepared(cutOut(), SubjectFraming::cropped, 600).size(), QSize(100, 60));
    EXPECT_EQ(cache.prepared(cutOut(), SubjectFraming::whole, 600).size(), QSize(300, 200));
    // A full-size request still crops.
    EXPECT_EQ(cache.prepared(cutOut(), SubjectFraming::cropped, std::nullopt).size(), QSize(100, 60));
    // Nothing visible: the whole picture is kept.
    EXPECT_EQ(cache.prepared(written(filled(30, 20, qRgba(0, 0, 0, 0)), "png"), SubjectFraming::cropped, 600).size(),
        QSize(30, 20));
}

// Large cut-outs are cropped on all cores; the result must be the decoded picture's own
// rectangle, row for row, wherever the subject sits, with the picture's colour space.
TEST(SubjectCache, cropsLargeCutOutsToTheDecodedPixelsOfTheirBounds)
{
    const QImage bottle = synthetic::bottleCutout(2).convertToFormat(RasterImage::pixelFormat);
    QImage atTheCorner(bottle.size() + QSize(300, 200), RasterImage::pixelFormat);
    atTheCorner.fill(Qt::transparent);
    for (int y = 0; y < bottle.height(); ++y)
        std::memcpy(atTheCorner.scanLine(y + 200) + 300 * 4, bottle.constScanLine(y), std::size_t(bottle.width()) * 4);
    QImage tagged = bottle;
    tagged.setColorSpace(QColorSpace::DisplayP3);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        { "our own PNG", RasterImage::encode(bottle, PhotoExportFormat::png) },
        { "subject against the right and bottom edges", RasterImage::encode(atTheCorner, PhotoExportFormat::png) },
        { "PNG with a colour space", written(tagged, "png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubjectCache cache;
        // A decode limit of 2000 matches decodeLimit(1000), the preview size asked of prepared
        // below.
        const QImage decoded = RasterImage::decode(c.data, 2000);
        const QImage expected = decoded.copy(RasterImage(decoded).contentBounds());
        // Guards that cropping actually narrows the picture, so the comparison tests something.
        ASSERT_LT(expected.width(), decoded.width());
        const QImage cropped = cache.prepared(c.data, SubjectFraming::cropped, 1000);
        ASSERT_EQ(cropped.size(), expected.size());
        EXPECT_EQ(cropped.format(), expected.format());
        EXPECT_EQ(cropped.colorSpace(), expected.colorSpace());
        // Rows are compared over width × 4 bytes, ignoring any padding past the pixels.
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(
                std::memcmp(cropped.constScanLine(y), expected.constScanLine(y), std::size_t(expected.width()) * 4), 0)
                << "row " << y;
    }
}

TEST(SubjectCache, keepsTheThreeMostRecentlyUsedSubjects)
{
    SubjectCache cache;
    const QByteArray a = cutOut(qRgb(200, 30, 30));
    const QByteArray b = cutOut(qRgb(30, 200, 30));

    // A hit hands out the very image decoded before; a miss decodes anew.
    const qint64 a600 = cache.prepared(a, SubjectFraming::cropped, 600).cacheKey();
    // A deep copy of the bytes still hits, so the key is the content, not the buffer.
    EXPECT_EQ(cache.prepared(QByteArray(a.constData(), a.size()), SubjectFraming::cropped, 600).cacheKey(), a600);
    // Another limit, another framing and other bytes are other entries.
    const qint64 a1200 = cache.prepared(a, SubjectFraming::cropped, 1200).cacheKey();
    const qint64 aWhole = cache.prepared(a, SubjectFraming::whole, 600).cacheKey();
    EXPECT_NE(a1200, a600);
    EXPECT_EQ(cache.count(), 3);

    // Using a600 again makes a1200 the least recently used, so a fourth subject evicts it.
    EXPECT_EQ(cache.prepared(a, SubjectFraming::cropped, 600).cacheKey(), a600);
    // This miss evicts a1200, the least recently used; the later miss for a1200 evicts b in turn.
    cache.prepared(b, SubjectFraming::cropped, 600);
    EXPECT_EQ(cache.count(), SubjectCache::capacity);
    EXPECT_EQ(cache.prepared(a, SubjectFraming::cropped, 600).cacheKey(), a600);
    EXPECT_EQ(cache.prepared(a, SubjectFraming::whole, 600).cacheKey(), aWhole);
    EXPECT_NE(cache.prepared(a, SubjectFraming::cropped, 1200).cacheKey(), a1200);

    // Previews of 2048 pixels and more share the full decode limit.
    const qint64 big = cache.prepared(b, SubjectFraming::whole, 2048).cacheKey();
    // 3000 also maps to limit 4096, so it hits the 2048 entry.
    EXPECT_EQ(cache.prepared(b, SubjectFraming::whole, 3000).cacheKey(), big);
}

TEST(SubjectCache, leavesTheCacheAloneForFullSizeAndUnreadableSubjects)
{
    SubjectCache cache;
    const QByteArray a = cutOut();
    const qint64 full = cache.prepared(a, SubjectFraming::cropped, std::nullopt).cacheKey();
    // A full-size request is never stored, so each call decodes anew and count stays 0.
    EXPECT_NE(cache.prepared(a, SubjectFraming::cropped, std::nullopt).cacheKey(), full);
    EXPECT_EQ(cache.count(), 0);

    try {
        cache.prepared("not a picture", SubjectFraming::whole, 600);
        // Reached only if prepared() did not throw.
        ADD_FAILURE() << "decoded";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoError::Kind::unreadableImage);
    }
    EXPECT_EQ(cache.count(), 0);
}

} // namespace
} // namespace corvia
