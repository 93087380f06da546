// The thumbnail decoder, the checkerboard and the project thumbnail over a real store and the
// real image processor: which picture ends up shown, and what a failure leaves behind.

#include "Checkerboard.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "PhotoStore.h"
#include "ProjectThumbnail.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"
#include "ThumbnailDecoding.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

QByteArray solid(QSize size, QColor color, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return encoded(image, format, 92);
}

void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

// A JPEG whose EXIF block carries an embedded preview JPEG of other content, the way cameras
// write them.
QByteArray withEmbeddedPreview(const QByteArray& jpeg, const QByteArray& preview)
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8); // IFD0 right after the header
    put16(tiff, 0); // IFD0 has no entries
    put32(tiff, 14); // IFD1 follows
    put16(tiff, 2);
    const quint32 previewOffset = 14 + 2 + 2 * 12 + 4;
    put16(tiff, 0x0201); // JPEGInterchangeFormat
    put16(tiff, 4);
    put32(tiff, 1);
    put32(tiff, previewOffset);
    put16(tiff, 0x0202); // JPEGInterchangeFormatLength
    put16(tiff, 4);
    put32(tiff, 1);
    put32(tiff, quint32(preview.size()));
    put32(tiff, 0);
    tiff += preview;

    QByteArray segment("Exif\0\0", 6);
    segment += tiff;
    QByteArray app1("\xff\xe1", 2);
    const int length = segment.size() + 2;
    app1.append(char(length >> 8));
    app1.append(char(length & 0xff));
    app1 += segment;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace

TEST(ThumbnailDecodingTests, DecodesTheFullImageWithinTheBound)
{
    const QByteArray full = solid(QSize(1600, 1200), QColor(220, 30, 30), "JPEG");
    const QByteArray file = withEmbeddedPreview(full, solid(QSize(160, 120), QColor(30, 30, 220), "JPEG"));
    ASSERT_NE(file, full);

    const std::optional<QImage> image = thumbnail(file, 480);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(480, 360));
    const QColor centre = image->pixelColor(240, 180);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.blue(), 80);

    // Smaller pictures keep their size.
    EXPECT_EQ(thumbnail(solid(QSize(64, 32), Qt::white), 480)->size(), QSize(64, 32));
}

TEST(ThumbnailDecodingTests, GivesNoneForWhatCannotBeShown)
{
    const QByteArray good = solid(QSize(40, 20), Qt::white);
    struct Case {
        const char* name;
        QByteArray data;
        int size;
    };
    const Case cases[] = {
        { "empty data", {}, 480 },
        { "not an image", "render:png@480:working", 480 },
        { "cut short", good.left(good.size() / 2), 480 },
        { "zero size", good, 0 },
        { "negative size", good, -5 },
    };
    for (const Case& test : cases)
        EXPECT_FALSE(thumbnail(test.data, test.size)) << test.name;
}

TEST(CheckerboardTests, GraysEveryOtherCellFromTheTopLeftCorner)
{
    Checkerboard board(16);
    board.resize(40, 20);
    const QImage image = rendered(board);
    const QColor base = board.palette().color(QPalette::Base);

    // Two rows and three columns of cells, the last ones clipped.
    struct Probe {
        int row, column;
        bool gray;
    };
    for (const Probe probe : { Probe { 0, 0, true }, Probe { 0, 1, false }, Probe { 0, 2, true }, Probe { 1, 0, false },
             Probe { 1, 1, true }, Probe { 1, 2, false } }) {
        const QPoint point(qMin(probe.column * 16 + 4, 39), qMin(probe.row * 16 + 2, 19));
        const QColor pixel = image.pixelColor(point);
        EXPECT_EQ(pixel != base, probe.gray) << probe.row << "," << probe.column;
        EXPECT_EQ(pixel.alpha(), 255);
    }

    // An empty area paints nothing.
    QImage blank(8, 8, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QPainter painter(&blank);
    Checkerboard::paint(painter, QRectF(2, 2, 0, 0), 16, board.palette());
    painter.end();
    EXPECT_EQ(blank.pixelColor(2, 2).alpha(), 0);

    // The pattern starts at the area's own corner, not at the painter's origin.
    QImage shifted(40, 40, QImage::Format_ARGB32);
    shifted.fill(Qt::transparent);
    QPainter offset(&shifted);
    Checkerboard::paint(offset, QRectF(8, 8, 32, 32), 16, board.palette());
    offset.end();
    EXPECT_NE(shifted.pixelColor(10, 10), base);
    EXPECT_EQ(shifted.pixelColor(26, 10), base);
}

class ProjectThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage = std::make_shared<InMemoryPhotoLibraryStorage>();
        storage->putAsset("wide", solid(QSize(300, 150), QColor(200, 40, 40)));
        storage->putAsset("tall", solid(QSize(100, 300), QColor(40, 160, 40)));
        storage->putAsset("square", solid(QSize(200, 200), QColor(40, 40, 200)));
        store = openStoreWithProcessor(storage);
    }

    static EditSnapshot snapshot(const QString& asset) { return EditSnapshot { asset, std::nullopt, EditRecipe {} }; }

    std::shared_ptr<InMemoryPhotoLibraryStorage> storage;
    std::unique_ptr<PhotoStore> store;
};

TEST_F(ProjectThumbnailTest, QuickChangesEndOnTheLastSnapshotAndStaleLoadsNeverWrite)
{
    ProjectThumbnail view(*store, snapshot("wide"), 120);
    QList<std::optional<EditSnapshot>> written;
    QObject::connect(&view, &ProjectThumbnail::stateChanged, [&] { written << view.rendered(); });
    EXPECT_EQ(view.accessibilityValue(), "Loading");
    view.setEdit(snapshot("tall"));
    view.setEdit(snapshot("square"));
    EXPECT_EQ(view.accessibilityValue(), "Loading");

    waitUntil([&] { return view.rendered() == snapshot("square"); });
    EXPECT_EQ(view.accessibilityValue(), "Ready");
    EXPECT_FALSE(view.failed());
    ASSERT_FALSE(view.image().isNull());
    EXPECT_LE(qMax(view.image().width(), view.image().height()), 120);
    EXPECT_GT(view.image().pixelColor(view.image().width() / 2, view.image().height() / 2).blue(), 150);

    // Let any superseded load run out: none of them may have written.
    QTest::qWait(200);
    for (const std::optional<EditSnapshot>& state : written)
        EXPECT_TRUE(!state || state == snapshot("square"));
    EXPECT_EQ(view.rendered(), snapshot("square"));
}

TEST_F(ProjectThumbnailTest, AFailureKeepsAnOlderPictureAndReadsUnavailable)
{
    ProjectThumbnail view(*store, snapshot("wide"), 120);
    waitUntil([&] { return view.accessibilityValue() == "Ready"; });
    const QImage shown = view.image();

    // The new snapshot's picture is missing from the library, so rendering it fails.
    view.setEdit(snapshot("missing"));
    waitUntil([&] { return view.failed(); });
    EXPECT_EQ(view.accessibilityValue(), "Unavailable");
    EXPECT_EQ(view.image(), shown);
    EXPECT_EQ(view.rendered(), snapshot("wide"));

    // Back to a good snapshot: it loads again and the failure clears.
    view.setEdit(snapshot("tall"));
    waitUntil([&] { return view.accessibilityValue() == "Ready"; });
    EXPECT_FALSE(view.failed());
    const QImage& image = view.image();
    EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).green(), 120);
}

TEST_F(ProjectThumbnailTest, AFirstFailureShowsTheWarningAndADeletedViewIsNeverResumed)
{
    auto view = std::make_unique<ProjectThumbnail>(*store, snapshot("missing"), 120);
    view->resize(80, 80);
    waitUntil([&] { return view->failed(); });
    EXPECT_TRUE(view->image().isNull());
    EXPECT_FALSE(view->rendered());
    // The warning symbol sits in the middle, over the checkerboard.
    const QImage failedLook = rendered(*view);
    Checkerboard plain(ProjectThumbnail::checkerSquare);
    plain.resize(80, 80);
    EXPECT_NE(failedLook, rendered(plain));

    // Deleted while its load is in flight: nothing touches it afterwards.
    view->setEdit(snapshot("square"));
    view.reset();
    QTest::qWait(200);
}
