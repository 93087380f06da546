/*
 * Checks that the in-memory storage, processor and saver keep the behaviour the store depends on:
 * revisions and dropped stale saves, asset names and cleanup, one-shot failures, export file
 * naming and cancellation, change signals only after the first load, tagged processor output, and
 * held calls that still cancel.
 */
#include "Cancellation.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "InMemoryPhotoSaver.h"
#include "PhotoError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Blocks until the future finishes; for a non-void type it returns the result.
template <typename T> T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Waiting rethrows the future's stored exception, so the result is "none", "cancelled" for a
// cancellation, or the error's message.
template <typename T> std::string failure(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return "none";
    } catch (const Platform::CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace

TEST(InMemoryWorkersTests, StorageKeepsRevisionsAndAssetsAsTheStoreExpects)
{
    InMemoryPhotoLibraryStorage storage;
    EXPECT_FALSE(storage.status().library) << "no library before the first load";

    // The first load sets the revision to 0 and makes status report a library.
    PhotoLibrary library = await(storage.load());
    EXPECT_EQ(library.revision, 0);
    EXPECT_TRUE(storage.status().library);

    const QString working = await(storage.writeAsset("photo"));
    const QString orphan = await(storage.writeAsset("orphan"));
    // Each write gets a new name even for a new payload, so two assets never share a name.
    EXPECT_NE(working, orphan);
    library.projects.append(PhotoProject(QUuid::createUuid(), "Mug", working, QDateTime::currentDateTimeUtc()));
    library.revision = 2;
    // Revision 2 is ahead of the storage's 0, so this save is accepted.
    await(storage.save(library));

    PhotoLibrary stale = library;
    stale.revision = 1;
    stale.projects.clear();
    // Revision 1 is behind the stored 2, so this save completes without error but changes nothing.
    await(storage.save(stale));
    EXPECT_EQ(storage.stored(), library) << "a save behind the storage's revision is dropped";
    EXPECT_EQ(await(storage.load()).revision, 2);

    // Keeping only the library's assets deletes the orphan but not the working photo.
    await(storage.removeUnusedAssets(library.assets()));
    EXPECT_EQ(await(storage.readAsset(working)), "photo");
    EXPECT_EQ(failure(storage.readAsset(orphan)), PhotoError::missingAsset().what());
    // A name that climbs out of the asset folder is rejected before any lookup.
    EXPECT_EQ(failure(storage.readAsset("../escape.png")), PhotoError::invalidAssetName().what());

    storage.failNext(
        InMemoryPhotoLibraryStorage::Call::load, std::make_exception_ptr(PhotoError::unsupportedLibrary()));
    EXPECT_EQ(failure(storage.load()), PhotoError::unsupportedLibrary().what());
    // The queued failure is used up by the first load, so the next one succeeds.
    EXPECT_EQ(failure(storage.load()), "none") << "failNext fails one call";
}

TEST(InMemoryWorkersTests, ExportWritesOneFilePerPhotoAndCancellationLeavesNone)
{
    InMemoryPhotoLibraryStorage storage;
    const QStringList one = await(storage.exportPhotos({ { "Mug", "png-bytes", PhotoExportFormat::png } }, {}));
    ASSERT_EQ(one.size(), 1);
    // A single photo's file is named after it with the format's extension.
    EXPECT_EQ(QFileInfo(one[0]).fileName(), "Mug.png");

    const QStringList two = await(
        storage.exportPhotos({ { "Mug", "a", PhotoExportFormat::jpeg }, { "Cup", "b", PhotoExportFormat::png } }, {}));
    ASSERT_EQ(two.size(), 2);
    // With several photos each name gets a numbered prefix, and jpeg files end in .jpg.
    EXPECT_EQ(QFileInfo(two[0]).fileName(), "1 Mug.jpg");
    EXPECT_TRUE(QFileInfo(two[1]).isFile());

    std::stop_source stop;
    stop.request_stop();
    // A token stopped before the call starts cancels the export.
    EXPECT_EQ(failure(storage.exportPhotos({ { "Mug", "a", PhotoExportFormat::png } }, stop.get_token())), "cancelled");

    InMemoryPhotoSaver saver;
    await(saver.saveToPhotos(two, {}));
    EXPECT_EQ(saver.savedBatches(), QList<QStringList> { two });
    // A path that does not exist fails the batch.
    EXPECT_NE(failure(saver.saveToPhotos({ "/nonexistent/export.png" }, {})), "none");
}

TEST(InMemoryWorkersTests, ChangeSignalsStartAfterTheFirstLoad)
{
    InMemoryPhotoLibraryStorage storage;
    auto changes = storage.changes();
    int received = 0;
    QObject::connect(changes.get(), &PhotoLibraryChanges::changed, [&] { ++received; });

    // Ignored, since the library has not been loaded yet.
    storage.notifyChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);

    await(storage.load());
    // Two notifications before the event loop runs arrive as one signal.
    storage.notifyChange();
    storage.notifyChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 1);
}

TEST(InMemoryWorkersTests, ProcessorTagsBytesAndHeldCallsStillCancel)
{
    InMemoryPhotoProcessor processor;
    EXPECT_EQ(await(processor.normalize("jpeg", {})), "normalized:jpeg");
    EXPECT_EQ(
        await(processor.render("cut", std::nullopt, std::nullopt, EditRecipe(), PhotoExportFormat::jpeg, 256, {})),
        "render:jpeg@256:cut");
    const QImage layer
        = await(processor.renderLayer(PreviewLayer::overlay, "cut", std::nullopt, EditRecipe(), 300, {}));
    EXPECT_EQ(layer.size(), QSize(300, 300));
    EXPECT_EQ(layer.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(failure(processor.normalize({}, {})), PhotoError::unreadableImage().what());

    processor.setFailure(
        InMemoryPhotoProcessor::Call::removeBackground, std::make_exception_ptr(PhotoError::noSubject()));
    EXPECT_EQ(failure(processor.removeBackground("photo", {})), PhotoError::noSubject().what());

    // Holding makes the next call wait in the queue until it is released or its token stops.
    processor.setHeld(true);
    std::stop_source stop;
    QFuture<QByteArray> held = processor.removePlainBackground("photo", stop.get_token());
    // Still waiting here, so the future has not finished yet.
    EXPECT_FALSE(held.isFinished());
    stop.request_stop();
    EXPECT_EQ(failure(held), "cancelled");
}
