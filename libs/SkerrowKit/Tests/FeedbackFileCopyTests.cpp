// Copying attachment files into the outbox: the copy's bytes, checksum and head, the byte
// limit, and the refusals on either side.
#include "FeedbackFileCopy.h"
#include "FeedbackTestFiles.h"
#include "SkerrowFeedback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace SkerrowKit;
using namespace FeedbackTestFiles;
using Problem = SkerrowFeedback::Problem;
using FeedbackFileCopy::Cloning;

namespace {

std::optional<Problem::Kind> copyProblem(
    const QUrl& source, const QString& destination, std::int64_t limit, Cloning cloning = Cloning::attempt)
{
    return problemOf([&] { FeedbackFileCopy::copy(source, destination, limit, cloning); });
}

} // namespace

class FeedbackFileCopyTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test works with a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const QString& name) const { return folder.filePath(name); }
    // Each test gets its own temporary folder, and QTemporaryDir deletes it with everything in it
    // when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(FeedbackFileCopyTest, CopiesDescribeTheirBytesAcrossBufferBoundaries)
{
    // Every size in crcmodValues runs once with cloning attempted and once with it forbidden, so
    // both ways of copying must give the same size, checksum, head, bytes and 0600 mode. The limit
    // passed equals the size, so each file sits exactly at its limit.
    for (const Cloning cloning : { Cloning::attempt, Cloning::never })
        for (const auto& [size, crc] : crcmodValues) {
            // The tag names both files and labels any failure, for example "4096-clone" or
            // "4096-stream".
            const QString tag = QStringLiteral("%1-%2").arg(size).arg(cloning == Cloning::attempt ? "clone" : "stream");
            const QByteArray bytes = generated(size);
            const QString source = write(folder.path(), "source-" + tag, bytes);
            const QString destination = path("copy-" + tag);
            const FeedbackFileCopy::Result result = FeedbackFileCopy::copy(url(source), destination, size, cloning);
            EXPECT_EQ(result.size, size) << tag.toStdString();
            EXPECT_EQ(result.crc32c, crc) << tag.toStdString();
            // The head is the first 256 bytes; QByteArray::left returns the whole array when it is
            // shorter, so small files are expected whole.
            EXPECT_EQ(result.head, bytes.left(256)) << tag.toStdString();
            EXPECT_TRUE(Platform::testing::readFile(destination) == bytes) << tag.toStdString();
            EXPECT_EQ(permissions(destination), 0600u) << tag.toStdString();
        }
}

namespace {

// A file system that takes part of a clone, moves the source's offset, and then refuses it.
int cloneRefusedPartWay(int destination, int source)
{
    // Reads up to 4096 bytes, which moves the source's file offset, then writes a 25-byte marker
    // into the destination before failing. The fallback must undo both effects to give the exact
    // bytes checked below.
    char taken[4096];
    const ssize_t read = ::read(source, taken, sizeof taken);
    if (read > 0 && ::write(destination, "left by the refused clone", 25) != 25)
        return -1;
    // EOPNOTSUPP is the error the test uses to make the copy fall back to streaming instead of
    // failing.
    errno = EOPNOTSUPP;
    return -1;
}

} // namespace

TEST_F(FeedbackFileCopyTest, ARefusedCloneFallsBackToAStreamedCopyWithTheSameChecks)
{
    for (const auto& [size, crc] : crcmodValues) {
        // SCOPED_TRACE adds the size to every failure reported in this iteration.
        SCOPED_TRACE(size);
        const QByteArray bytes = generated(size);
        const QString source = write(folder.path(), QStringLiteral("refused-%1").arg(size), bytes);
        const QString destination = path(QStringLiteral("refused-copy-%1").arg(size));
        const FeedbackFileCopy::Result result
            = FeedbackFileCopy::copy(url(source), destination, size, Cloning::attempt, cloneRefusedPartWay);
        EXPECT_EQ(result.size, size);
        EXPECT_EQ(result.crc32c, crc);
        EXPECT_EQ(result.head, bytes.left(256));
        EXPECT_TRUE(Platform::testing::readFile(destination) == bytes);
        EXPECT_EQ(permissions(destination), 0600u);
    }
    // The streamed copy is held to the limit by the bytes it reads, as without cloning.
    const auto copyGrowing = [&](const QString& name, std::int64_t limit) {
        return problemOf([&] {
            FeedbackFileCopy::copy(url("/proc/self/status"), path(name), limit, Cloning::attempt, cloneRefusedPartWay);
        });
    };
    // /proc/self/status reports a size of 0, so only a count of the bytes actually streamed can
    // exceed the limit of 10.
    EXPECT_EQ(copyGrowing("status-small", 10), Problem::attachmentsTooLarge);
    // With a limit of 1,000,000 the same file copies, and its text begins with "Name:".
    EXPECT_EQ(copyGrowing("status", 1'000'000), std::nullopt);
    EXPECT_EQ(Platform::testing::readFile(path("status")).left(5), "Name:");
}

TEST_F(FeedbackFileCopyTest, Refusals)
{
    // The PNG is 100 bytes, so a limit of 100 is exactly at its size and 99 is one byte short.
    const QString small = write(folder.path(), "small.png", png(100));
    // The file holding "keep me" stands for a destination already present, which the copy must
    // refuse and leave intact.
    const QString existing = write(folder.path(), "existing.png", "keep me");
    struct Case {
        const char* label;
        QUrl source;
        QString destination;
        std::int64_t limit;
        std::optional<Problem::Kind> expected;
        // Whether the destination exists afterwards.
        bool leavesDestination;
    };
    // The cases cover the size limit, sources that are not readable regular files or not file
    // URLs, and destinations that already exist or cannot be created. Only the accepted copy and
    // the file already present remain afterwards, so a refused copy leaves no partial file behind.
    const Case cases[] = {
        { "at the limit", url(small), path("a"), 100, std::nullopt, true },
        { "over the limit by its size", url(small), path("b"), 99, Problem::attachmentsTooLarge, false },
        { "missing source", url(path("missing")), path("c"), 100, Problem::unreadableAttachment, false },
        { "directory source", url(folder.path()), path("d"), 100, Problem::unreadableAttachment, false },
        { "device source", url("/dev/zero"), path("e"), 100, Problem::unreadableAttachment, false },
        { "not a file URL", QUrl("https://example.com/small.png"), path("f"), 100, Problem::unreadableAttachment,
            false },
        { "existing destination", url(small), existing, 100, Problem::saveFailed, true },
        { "destination in a missing folder", url(small), path("missing/g"), 100, Problem::saveFailed, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copyProblem(c.source, c.destination, c.limit), c.expected) << c.label;
        // Checked after each refusal, so a refused copy may not leave a file even when it had
        // started writing one.
        EXPECT_EQ(QFile::exists(c.destination), c.leavesDestination) << c.label;
    }
    // Neither the clone nor the streaming copy takes the place of a file already there.
    EXPECT_EQ(copyProblem(url(small), existing, 100, Cloning::never), Problem::saveFailed);
    EXPECT_EQ(Platform::testing::readFile(existing), "keep me");
}

TEST_F(FeedbackFileCopyTest, TheLimitHoldsForTheBytesActuallyRead)
{
    // Files under /proc report a size of 0 and then read as text: a file that grew after its
    // size was taken.
    const QUrl growing = url("/proc/self/status");
    // The reported size of 0 is under the limit of 10, so this refusal must come from the bytes
    // read.
    EXPECT_EQ(copyProblem(growing, path("status-small"), 10), Problem::attachmentsTooLarge);
    const auto result = FeedbackFileCopy::copy(growing, path("status"), 1'000'000, Cloning::never);
    EXPECT_GT(result.size, 10);
    // The size the result reports must match what landed on disk, and it is more than the 0 the
    // metadata gave.
    EXPECT_EQ(result.size, QFileInfo(path("status")).size());
}

TEST_F(FeedbackFileCopyTest, APipeIsRefusedWithoutWaitingForAWriter)
{
    // The FIFO has no writer. A plain blocking open for reading would wait for one, and
    // expectNoWaitOnPipe fails the test if the copy waits.
    const QString fifo = makeFifo(folder.path(), "pipe.png");
    expectNoWaitOnPipe(
        fifo, [&] { EXPECT_EQ(copyProblem(url(fifo), path("copy"), 1'000), Problem::unreadableAttachment); });
    // The refused pipe leaves no destination file.
    EXPECT_FALSE(QFile::exists(path("copy")));
}
