#include "ApplePhotoSaver.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvia::ApplePhotoSaver;
using Platform::testing::readFile;

namespace {

QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    Platform::testing::writeFile(dir.filePath(name), bytes);
    return dir.filePath(name);
}

} // namespace

TEST(ApplePhotoSaverTests, AddsFilesInOrderWithoutOverwriting)
{
    QTemporaryDir exports, pictures;
    const QDir exportDir(exports.path());
    const QString mug = writeFile(exportDir, QStringLiteral("Mug.png"), "mug");
    const QString vase = writeFile(exportDir, QStringLiteral("Vase.jpg"), "vase");

    ApplePhotoSaver saver(pictures.path());
    const QDir album(saver.destinationFolder());
    QDir().mkpath(album.path());
    writeFile(album, QStringLiteral("Mug.png"), "older mug");

    saver.saveToPhotos({ mug, vase }, {}).waitForFinished();
    EXPECT_EQ(readFile(album.filePath(QStringLiteral("Mug.png"))), QByteArray("older mug"));
    EXPECT_EQ(readFile(album.filePath(QStringLiteral("Mug 2.png"))), QByteArray("mug"));
    EXPECT_EQ(readFile(album.filePath(QStringLiteral("Vase.jpg"))), QByteArray("vase"));
    EXPECT_TRUE(QFile::exists(mug)) << "the exported files stay where they are";

    saver.saveToPhotos({}, {}).waitForFinished();
    EXPECT_EQ(album.entryList(QDir::Files).size(), 3);
}

TEST(ApplePhotoSaverTests, AFailedCallAddsNothing)
{
    QTemporaryDir exports, pictures;
    const QString mug = writeFile(QDir(exports.path()), QStringLiteral("Mug.png"), "mug");
    ApplePhotoSaver saver(pictures.path());
    EXPECT_THROW(saver.saveToPhotos({ mug, exports.filePath(QStringLiteral("missing.png")) }, {}).waitForFinished(),
        corvia::PhotoError);
    EXPECT_TRUE(QDir(saver.destinationFolder()).entryList(QDir::Files).isEmpty());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(saver.saveToPhotos({ mug }, stop.get_token()).waitForFinished(), Platform::CancellationError);
    EXPECT_TRUE(QDir(saver.destinationFolder()).entryList(QDir::Files).isEmpty());
}

TEST(ApplePhotoSaverTests, AFolderThatCannotBeWrittenIsRefusedWithTheSettingsText)
{
    QTemporaryDir root;
    // A file where the Pictures folder should be: the album cannot be created.
    const QString blocked = writeFile(QDir(root.path()), QStringLiteral("Pictures"), "");
    ApplePhotoSaver saver(blocked);
    try {
        saver.saveToPhotos({}, {}).waitForFinished();
        FAIL() << "expected a refusal";
    } catch (const corvia::PhotoError& error) {
        EXPECT_EQ(error,
            corvia::PhotoError::processing(
                QStringLiteral("Allow Corvia to add photos in Settings, or save your exports to a folder instead.")));
    }
}
