#pragma once

#include <QString>

#include <cstddef>
#include <stdexcept>

namespace SkerrowKit {

// Maps a crash file shared into memory, so that every store reaches the file even when the
// process dies right after it.
class MappedFile {
public:
    class MappedFileError : public std::runtime_error {
    public:
        enum class Step { open, truncate, map };
        MappedFileError(Step step, int code);
        Step step;
        // The errno of the failed call.
        int code;
    };

    // Opens (creating it, 0600) and sizes the file, maps `size` bytes read-write and shared.
    // The mapping is never unmapped: writers such as the exit handler may reach it at any time.
    static void* mapBytes(const QString& path, std::size_t size);

    template <typename Record> static Record* map(const QString& path, std::size_t size = sizeof(Record))
    {
        return static_cast<Record*>(mapBytes(path, size));
    }
};

} // namespace SkerrowKit
