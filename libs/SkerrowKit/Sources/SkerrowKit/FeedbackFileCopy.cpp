#include "FeedbackFileCopy.h"

#include "CRC32C.h"
#include "FeedbackMedia.h"
#include "FeedbackSourceFile.h"
#include "SkerrowFeedback.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace SkerrowKit::FeedbackFileCopy {

namespace {

using Problem = SkerrowFeedback::Problem;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

void writeAll(int output, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(output, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Problem(Problem::saveFailed);
        data += written;
        size -= written;
    }
}

// Reads `input` from its current position to its end, checksumming the bytes and keeping the
// first of them, and writes them to `output` unless it is negative. The limit holds for the
// bytes actually read, so a file that grew since its size was taken is still cut off.
Result stream(int input, int output, std::int64_t limit)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(bufferBytes));
    Result result;
    std::uint32_t crc = CRC32C::initial;
    for (;;) {
        const ssize_t count = ::read(input, buffer.get(), std::size_t(bufferBytes));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw Problem(Problem::unreadableAttachment);
        if (count == 0)
            break;
        result.size += count;
        if (result.size > limit)
            throw Problem(Problem::attachmentsTooLarge);
        crc = CRC32C::update(crc, buffer.get(), std::size_t(count));
        const qsizetype wanted = std::min<qsizetype>(FeedbackMedia::headBytes - result.head.size(), count);
        if (wanted > 0)
            result.head.append(buffer.get(), wanted);
        if (output >= 0)
            writeAll(output, buffer.get(), count);
    }
    result.crc32c = CRC32C::finish(crc);
    return result;
}

} // namespace

int cloneBlocks(int destination, int source)
{
    return ::ioctl(destination, FICLONE, source);
}

Result copy(const QUrl& source, const QString& destination, std::int64_t limit, Cloning cloning, Clone clone)
{
    const FeedbackSourceFile input(source);
    if (input.size() > limit)
        throw Problem(Problem::attachmentsTooLarge);
    // Created here, exclusively and private, in both cases: the clone goes into this new file
    // rather than replacing whatever might lie at the destination, and it keeps our mode
    // instead of the source's.
    const Descriptor output(
        ::open(QFile::encodeName(destination).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (output.get() < 0)
        throw Problem(Problem::saveFailed);
    Result result;
    if (cloning == Cloning::attempt && clone(output.get(), input.descriptor()) == 0) {
        // Read the clone itself back, so the checksum and head describe what lies in the outbox.
        result = stream(output.get(), -1, limit);
    } else {
        // A refused clone may still have left bytes behind or moved either file's offset: the
        // streamed copy starts over on an empty destination.
        if (cloning == Cloning::attempt
            && (::ftruncate(output.get(), 0) != 0 || ::lseek(output.get(), 0, SEEK_SET) != 0))
            throw Problem(Problem::saveFailed);
        if (::lseek(input.descriptor(), 0, SEEK_SET) != 0)
            throw Problem(Problem::unreadableAttachment);
        result = stream(input.descriptor(), output.get(), limit);
    }
    // A clone shares blocks but its extent records are as volatile as written data until
    // flushed, so both kinds of copy reach the disk before the report can count on them.
    if (::fsync(output.get()) != 0)
        throw Problem(Problem::saveFailed);
    return result;
}

} // namespace SkerrowKit::FeedbackFileCopy
