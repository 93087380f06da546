/*
 * Tests SamplePhotos, which loads two bundled sample images from a resource folder as PhotoImport
 * items. The shared instance reads the default folder, while a constructed one reads any given
 * folder, which lets a test leave a file out. The last test puts the loaded items through a store
 * with a real processor and checks that both import and have their background removed without an
 * error.
 */
#include "SamplePhotos.h"

#include "InMemoryPhotoLibraryStorage.h"
#include "PhotoError.h"
#include "RealStoreSupport.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvia::PhotoImport;
using corvia::SamplePhotos;

TEST(SamplePhotosTests, LoadsTheSneakerThenTheMugFromTheResources)
{
    const QList<PhotoImport> items = SamplePhotos::shared().load().result();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, "Studio sneaker");
    EXPECT_EQ(items[1].name, "Everyday mug");
    for (const PhotoImport& item : items) {
        // std::get throws if the source holds another alternative, so this also checks that the
        // samples come as raw bytes.
        const QByteArray bytes = std::get<QByteArray>(item.source);
        EXPECT_EQ(bytes,
            Platform::testing::readFile(
                SamplePhotos::resourceFolder() + (&item == &items[0] ? "/SampleSneaker.png" : "/SampleMug.png")))
            << "the stored bytes, not decoded";
        const QImage image = QImage::fromData(bytes, "PNG");
        EXPECT_FALSE(image.isNull()) << item.name.toStdString();
    }
}

TEST(SamplePhotosTests, AMissingMugFailsTheWholeLoadNamingIt)
{
    QTemporaryDir folder;
    // Only the sneaker is copied, so the mug is missing and the whole load fails with a PhotoError
    // that waitForFinished rethrows.
    QFile::copy(SamplePhotos::resourceFolder() + "/SampleSneaker.png", folder.filePath("SampleSneaker.png"));
    SamplePhotos samples(folder.path());
    try {
        samples.load().waitForFinished();
        FAIL() << "expected the load to fail";
    } catch (const corvia::PhotoError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
            "The file “SampleMug.png” couldn’t be opened because there is no such file.");
    }
}

TEST(SamplePhotosTests, ImportThroughTheRealPipelineAndTheirProductsCanBeCutOut)
{
    using namespace corvia::testing;
    auto storage = std::make_shared<corvia::InMemoryPhotoLibraryStorage>();
    std::unique_ptr<corvia::PhotoStore> store = openStoreWithProcessor(storage);
    const QList<PhotoImport> items = SamplePhotos::shared().load().result();
    finish(store->importPhotos(items));
    ASSERT_FALSE(store->errorMessage()) << store->errorMessage()->toStdString();
    ASSERT_EQ(store->library().projects.size(), 2);
    EXPECT_EQ(store->library().projects[0].name, "Studio sneaker");
    EXPECT_EQ(store->library().projects[1].name, "Everyday mug");
    for (const corvia::PhotoProject& photo : store->library().projects) {
        // Removal runs one photo at a time, and the error is checked after each one so that a
        // failure names its photo.
        finish(store->removeBackground(photo.id));
        EXPECT_FALSE(store->errorMessage()) << photo.name.toStdString() << ": " << store->errorMessage()->toStdString();
    }
}
