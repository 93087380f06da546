/*
 * Builds real encoded test photos in memory and a store wired to the real PhotoProcessor.
 * productPhoto and blankWall paint a QImage and pass it to encoded, which writes it into a byte
 * array through a QBuffer. openStoreWithProcessor grants Documents access through fixture
 * permissions, opens the library by driving the store's load coroutine, and checks that the store
 * is ready before handing it back.
 */
#include "RealStoreSupport.h"

#include "PhotoProcessor.h"
#include "StoreTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace corvia::testing {

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return data;
}

QByteArray productPhoto(const char* format, QSize size, int shade)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 235, 231));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // `shade % 60` keeps the red channel between 120 and 179, so shades 0 and 60 give the same
    // colour.
    painter.setBrush(QColor(120 + shade % 60, 30, 40));
    // The box is centred with equal margins: at 320×240 it starts at (102.4, 52.8) and is 115.2
    // wide by 134.4 high.
    const QRectF box(size.width() * 0.32, size.height() * 0.22, size.width() * 0.36, size.height() * 0.56);
    painter.drawRoundedRect(box, size.width() * 0.03, size.width() * 0.03);
    painter.end();
    return encoded(image, format);
}

QByteArray blankWall(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(228, 226, 220));
    return encoded(image, format);
}

std::unique_ptr<PhotoStore> openStoreWithProcessor(
    std::shared_ptr<PhotoLibraryStorage> storage, std::shared_ptr<PhotoExportSaving> saver)
{
    auto permissions = std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {
        { PermissionKit::SystemPermission::documentsFolder, { PermissionKit::PermissionState::granted, {} } } });
    auto store = std::make_unique<PhotoStore>(std::move(storage), std::make_shared<PhotoProcessor>(), permissions,
        std::move(saver), std::make_shared<RecordingSink>());
    drive(store->load());
    EXPECT_TRUE(store->isReady());
    return store;
}

} // namespace corvia::testing
