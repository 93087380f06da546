/*
 * Opens or creates a crash file with mode 0600, sets it to the requested size and maps it shared
 * and read-write. The first failing step throws MappedFileError, which carries that step and its
 * errno. The descriptor is closed on every path, including every failure path.
 */
#include "MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// Gives the verb for the error message; the truncate step reads as "size".
const char* stepText(MappedFile::MappedFileError::Step step)
{
    switch (step) {
    case MappedFile::MappedFileError::Step::open:
        return "open";
    case MappedFile::MappedFileError::Step::truncate:
        return "size";
    case MappedFile::MappedFileError::Step::map:
        break;
    }
    return "map";
}

} // namespace

MappedFile::MappedFileError::MappedFileError(Step step, int code)
    : std::runtime_error(std::string("Could not ") + stepText(step) + " a crash file: " + std::strerror(code))
    , step(step)
    , code(code)
{
}

void* MappedFile::mapBytes(const QString& path, std::size_t size)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MappedFileError(MappedFileError::Step::open, errno);
    // Grows the file with zero bytes or cuts it to exactly `size`.
    if (::ftruncate(fd, off_t(size)) != 0) {
        // Saves errno before close, which may overwrite it.
        const int code = errno;
        ::close(fd);
        throw MappedFileError(MappedFileError::Step::truncate, code);
    }
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        const int code = errno;
        ::close(fd);
        throw MappedFileError(MappedFileError::Step::map, code);
    }
    ::close(fd);
    return mapping;
}

} // namespace SkerrowKit
