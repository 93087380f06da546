#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

// Copies an attachment's file into the feedback outbox and describes the bytes that arrived.
namespace SkerrowKit::FeedbackFileCopy {

struct Result {
    // Bytes copied.
    std::int64_t size = 0;
    // CRC-32C of those bytes.
    std::uint32_t crc32c = 0;
    // Their first bytes, at most 256.
    QByteArray head;
    bool operator==(const Result&) const = default;
};

enum class Cloning { attempt, never };

// Shares the blocks of the open file `source` with the new, empty file `destination`, as the
// FICLONE request does: 0 when it did, else -1 with errno set (the file system refused).
using Clone = int (*)(int destination, int source);
int cloneBlocks(int destination, int source);

// The size of the one read buffer of a copy.
constexpr std::int64_t bufferBytes = 1'048'576;

// Copies the regular file at `source` to a new file at `destination` (created 0600; an existing
// file there is never reused) and returns the size, checksum and head of the copy. With cloning
// it first tries to share the source's blocks through `clone` (btrfs, xfs) and then reads the
// clone back, so the result always describes the bytes that lie at the destination; where the
// file system refuses the clone (whatever it left at the destination is dropped) it streams
// through one 1 MiB buffer from the source's start. Either way the copy is flushed to disk and
// held to the same limit.
//
// Throws SkerrowFeedback::Problem: unreadableAttachment when the source is not a readable regular
// file (a pipe or device included, refused without waiting), attachmentsTooLarge when it holds
// more than `limit` bytes (by its metadata, or by the bytes read if it grew meanwhile),
// saveFailed when the destination cannot be created, written or flushed. A failed copy may
// leave a partial destination behind for the caller to discard.
Result copy(
    const QUrl& source, const QString& destination, std::int64_t limit, Cloning cloning, Clone clone = cloneBlocks);

} // namespace SkerrowKit::FeedbackFileCopy
