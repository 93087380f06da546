// The media table's signatures, checked against first bytes written from the formats' layouts,
// and the reading of a file's size and first bytes.
#include "FeedbackMedia.h"
#include "FeedbackTestFiles.h"
#include "SkerrowFeedback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SkerrowKit;
using namespace FeedbackTestFiles;

TEST(FeedbackMedia, TableOrderAndExtensions)
{
    // Each row is written as "contentType=fileExtension", so the expected string pins both the
    // order of the table and every extension, for example JPEG maps to "jpg".
    QStringList rows;
    for (const FeedbackMedia& media : FeedbackMedia::all())
        rows << media.contentType + "=" + media.fileExtension;
    EXPECT_EQ(
        rows.join(' ').toStdString(), "image/png=png image/jpeg=jpg image/heic=heic video/quicktime=mov video/mp4=mp4");
    // The lookup compares the type exactly: "image/PNG" finds nothing.
    EXPECT_EQ(FeedbackMedia::find("image/PNG"), nullptr);
    // find returns a pointer into the table itself; video/mp4 is its fifth row.
    EXPECT_EQ(FeedbackMedia::find("video/mp4"), &FeedbackMedia::all()[4]);
}

TEST(FeedbackMedia, SignatureMatches)
{
    // A compatible brand exactly at the end of the 256 bytes read, and one just past it.
    QByteArray lastReadBrand = ftyp("xxxx", {}, 300);
    // The box declares 300 bytes, so everything up to byte 256 lies inside it. Padding in
    // four-byte steps to 252 bytes and appending "mp42" puts the brand in bytes 252–255. The extra
    // "zzzz" in pastReadBrand pushes it to bytes 256–259, which left(256) cuts off.
    while (lastReadBrand.size() < 252)
        lastReadBrand += "zzzz";
    QByteArray pastReadBrand = lastReadBrand + "zzzz";
    lastReadBrand += "mp42";
    pastReadBrand += "mp42";
    struct Case {
        const char* label;
        QByteArray head;
        const char* type;
        bool expected;
    };
    // The expectations show the rules. A PNG needs all 8 signature bytes and a JPEG 3. An ftyp box
    // must declare at least 16 bytes, and sizes 0 and 1 are refused. Brands count only inside both
    // the declared box and the head. The minor version at bytes 12–15 is no brand. Case and
    // trailing spaces count.
    const Case cases[] = {
        { "PNG", png(8), "image/png", true },
        { "PNG cut short", png(7), "image/png", false },
        { "PNG as JPEG", png(), "image/jpeg", false },
        { "JPEG of 3 bytes", jpeg(3), "image/jpeg", true },
        { "JPEG of 2 bytes", jpeg(2), "image/jpeg", false },
        { "HEIC major brand", ftyp("heic"), "image/heic", true },
        { "HEIC compatible brand", ftyp("mif1", { "msf1", "hevx" }), "image/heic", true },
        { "HEIC file as MP4", ftyp("heic"), "video/mp4", false },
        { "QuickTime brand", ftyp("qt  "), "video/quicktime", true },
        { "QuickTime brand without its spaces", ftyp("qt\0\0"), "video/quicktime", false },
        { "QuickTime leading wide", leadingBox("wide"), "video/quicktime", true },
        { "QuickTime leading mdat", leadingBox("mdat"), "video/quicktime", true },
        { "QuickTime leading moov", leadingBox("moov"), "video/quicktime", true },
        { "upper-case atom", leadingBox("MDAT"), "video/quicktime", false },
        { "leading wide as MP4", leadingBox("wide"), "video/mp4", false },
        { "MP4 mp42 in a box of 16", ftyp("mp42", {}, 16), "video/mp4", true },
        { "MP4 brand with a trailing space", ftyp("M4V "), "video/mp4", true },
        { "MP4 brand in the wrong case", ftyp("MP42"), "video/mp4", false },
        { "MP4 box size 15", ftyp("mp42", {}, 15), "video/mp4", false },
        { "MP4 box size 0 (to end of file)", ftyp("mp42", {}, 0), "video/mp4", false },
        { "MP4 box size 1 (64-bit size)", ftyp("mp42", {}, 1), "video/mp4", false },
        { "MP4 brand only beyond the box", ftyp("xxxx", { "mp42" }, 16), "video/mp4", false },
        { "MP4 brand just inside the box", ftyp("xxxx", { "mp42" }, 20), "video/mp4", true },
        { "MP4 brand ending at byte 256", lastReadBrand.left(256), "video/mp4", true },
        { "MP4 brand beyond byte 255", pastReadBrand.left(256), "video/mp4", false },
        { "MP4 brand cut off by a short head", ftyp("xxxx", { "mp42" }).left(19), "video/mp4", false },
        { "ftyp of 8 bytes", ftyp("mp42").left(8), "video/mp4", false },
        { "7 bytes", QByteArray("\0\0\0\x08wid", 7), "video/quicktime", false },
        { "minor version is no brand", ftyp("xxxx").replace(12, 4, "mp42"), "video/mp4", false },
    };
    // find's result is dereferenced without a check, so every type named in the cases must be in
    // the table.
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackMedia::find(c.type)->matches(c.head), c.expected) << c.label;
}

TEST(FeedbackMedia, InspectReadsTheSizeAndAtMost256FirstBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The expected head is the first min(size, 256) bytes; 255, 256 and 5000 cover both sides of
    // that edge.
    const struct {
        qint64 size;
        qsizetype headSize;
    } cases[] = { { 1, 1 }, { 255, 255 }, { 256, 256 }, { 5000, 256 } };
    for (const auto& c : cases) {
        const QByteArray bytes = png(c.size);
        const auto inspection = FeedbackMedia::inspect(url(write(folder.path(), QString::number(c.size), bytes)));
        EXPECT_EQ(inspection.size, c.size);
        EXPECT_EQ(inspection.head, bytes.left(c.headSize)) << c.size;
    }
    // The size comes from the metadata, not from what was read.
    const auto sparse = FeedbackMedia::inspect(url(writeSparse(folder.path(), "sparse", png(), 10'000'000'000)));
    EXPECT_EQ(sparse.size, 10'000'000'000);
    EXPECT_EQ(sparse.head.size(), 256);
}
