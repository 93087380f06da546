#include "ApplePhotoSaver.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(ApplePhotoSaverTests, AFailedCopyRemovesItsHiddenCopyToo)
{
    // A source that opens but cannot be read: the hidden copy has been made when the read fails.
    QTemporaryDir pictures;
    ApplePhotoSaver saver(pictures.path());
    EXPECT_THROW(saver.saveToPhotos({ QStringLiteral("/proc/self/mem") }, {}).waitForFinished(), corvia::PhotoError);
    EXPECT_EQ(QDir(saver.destinationFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

TEST(ApplePhotoSaverTests, AHiddenCopyLeftByAKilledProcessGoesOnceItIsADayOld)
{
    QTemporaryDir exports, pictures;
    const QString mug = writeFile(QDir(exports.path()), QStringLiteral("Mug.png"), "mug");
    ApplePhotoSaver saver(pictures.path());
    const QDir album(saver.destinationFolder());
    ASSERT_TRUE(album.mkpath(QStringLiteral(".")));
    const auto age = [](const QString& path, std::chrono::seconds by) {
        const timespec when { std::time(nullptr) - by.count(), 0 };
        const timespec times[2] { when, when };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const std::chrono::seconds old = ApplePhotoSaver::leftoverAge + std::chrono::hours(1);
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool removed;
    };
    const Case cases[] = {
        { ".Mug.png.3k9z0q1x2w.partial", old, true },
        // Another save may still be writing it.
        { ".Shoe.png.a1b2.partial", std::chrono::hours(1), false },
        // Not named as our copies are: the user's.
        { ".notes.partial", old, false },
        { "Mug.png.3k9z0q1x2w.partial", old, false },
        { ".Mug.png.3K9Z0Q.partial", old, false },
        { ".Mug.png.3k9z0q.partial.txt", old, false },
    };
    for (const Case& item : cases) {
        writeFile(album, QString::fromLatin1(item.name), "part");
        age(album.filePath(QString::fromLatin1(item.name)), item.age);
    }
    // Only plain files: a folder with such a name is not one of our copies.
    ASSERT_TRUE(album.mkdir(QStringLiteral(".Bag.png.77.partial")));
    age(album.filePath(QStringLiteral(".Bag.png.77.partial")), old);

    saver.saveToPhotos({ mug }, {}).waitForFinished();
    EXPECT_EQ(readFile(album.filePath(QStringLiteral("Mug.png"))), QByteArray("mug"));
    for (const Case& item : cases)
        EXPECT_EQ(album.exists(QString::fromLatin1(item.name)), !item.removed) << item.name;
    EXPECT_TRUE(album.exists(QStringLiteral(".Bag.png.77.partial")));
}

TEST(ApplePhotoSaverTests, AFolderThatCannotBeWrittenIsRefusedSayingWhatToDo)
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
                QStringLiteral("Your user account cannot write to Pictures \u203A Corvia. Change the folder\u2019s "
                               "permissions in the file manager, or save your exports to a folder instead.")));
    }
}

namespace {

// In the child: starts saving from a pipe that holds part of a photo and stays open, so the
// copy waits for bytes that never come; once the copy has begun, the process is killed.
[[noreturn]] void saveUntilKilled(const QString& pipe, const QString& pictures)
{
    // Read and write ends in one: opening does not wait for a writer, and the copy never sees
    // the end of the photo.
    const int feed = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    const QByteArray part(32 * 1024, 'm');
    if (feed < 0 || ::write(feed, part.constData(), part.size()) != part.size())
        std::_Exit(3);
    ApplePhotoSaver saver(pictures);
    QFuture<void> saving = saver.saveToPhotos({ pipe }, {});
    const QDir album(saver.destinationFolder());
    const QDeadlineTimer hang(corvia::testing::hangCeilingMilliseconds);
    while (album.entryList(QDir::Files | QDir::Hidden).isEmpty() && !hang.hasExpired())
        QThread::msleep(10);
    QThread::msleep(100);
    ::raise(SIGKILL);
    std::_Exit(4);
}

} // namespace

TEST(ApplePhotoSaverDeathTest, AProcessKilledMidCopyLeavesNoFileUnderThePhotosName)
{
    // The child is a fresh run of this test program, so it finds the folders through the
    // environment rather than making its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* variable = "CORVIA_TEST_KILLED_SAVE";
    std::optional<QTemporaryDir> scratch;
    QString root = qEnvironmentVariable(variable);
    if (root.isEmpty()) {
        scratch.emplace();
        root = scratch->path();
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Mug.png").constData(), 0600), 0);
        qputenv(variable, QFile::encodeName(root));
    }
    const QString pictures = root + "/Pictures";
    EXPECT_EXIT(saveUntilKilled(root + "/Mug.png", pictures), ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(variable);

    const QDir album(ApplePhotoSaver(pictures).destinationFolder());
    EXPECT_FALSE(QFile::exists(album.filePath("Mug.png")));
    EXPECT_EQ(album.entryList(QDir::Files), QStringList()) << "only a hidden staging file may be left";
    EXPECT_EQ(album.entryList(QDir::Files | QDir::Hidden).size(), 1) << "the copy had begun";
}
