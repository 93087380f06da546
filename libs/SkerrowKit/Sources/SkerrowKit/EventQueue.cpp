/*
 * Keeps one append-only journal per session on disk and reads it back for delivery. open creates
 * or reopens a "<session>.events" file and writes an envelope record first into a new one. write
 * appends length-prefixed records and, when an append fails, cuts the file back or moves on to a
 * fresh file. walkFile parses files into a cache keyed by path and stamped with device, inode,
 * size and times, and checkedWalk deletes or trims bad files on top of it. nextBatch and retire
 * move a delivered offset forward in each side file, while enforceCaps deletes files by age and
 * total size and reports what was dropped.
 */
#include "EventQueue.h"

#include "DiagnosticsFiles.h"
#include "UUIDv7.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// Four length bytes and the kind byte come before every payload.
constexpr std::uint64_t headerSize = 5;
// A journal file is never larger than a few batches; anything beyond this is not ours to read.
constexpr qint64 largestReadableFile = qint64(1) << 32;

// Decodes the length as little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t readLength(const char* bytes)
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// The length covers the kind byte, so a 10-byte payload gets length 11 and the whole record takes
// 15 bytes.
QByteArray recordBytes(EventQueue::RecordKind kind, QByteArrayView payload)
{
    const std::uint32_t length = std::uint32_t(payload.size()) + 1;
    QByteArray buffer;
    buffer.reserve(qsizetype(headerSize) + payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        buffer.append(char((length >> shift) & 0xff));
    buffer.append(char(kind));
    buffer.append(payload.data(), payload.size());
    return buffer;
}

// The proto is built with a fixed time of zero milliseconds since the epoch. A failed
// serialization leaves the payload empty instead of throwing.
QByteArray envelopeRecord(const ClientEnvelope& envelope)
{
    std::string serialized;
    if (!envelope.proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)).SerializeToString(&serialized))
        serialized.clear();
    return recordBytes(
        EventQueue::RecordKind::envelope, QByteArrayView(serialized.data(), qsizetype(serialized.size())));
}

// Folds seconds and nanoseconds into one count for file stamps: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Drops only the last suffix, so "a.b.events" yields "a.b".
QString sessionIDOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

EventQueue::NotOpen::NotOpen()
    : std::runtime_error("The diagnostics journal is not open.")
{
}

EventQueue::IOError::IOError(int code)
    : std::runtime_error("The diagnostics journal could not be written: " + std::string(std::strerror(code)))
    , code(code)
{
}

EventQueue::EventQueue(
    QString directory, std::int64_t capBytes, std::chrono::milliseconds maxAge, std::optional<SystemCalls> calls)
    : m_directory(std::move(directory))
    , m_capBytes(capBytes)
    , m_maxAge(maxAge)
    , m_calls(calls ? std::move(*calls) : SystemCalls { ::write, ::ftruncate })
{
    DiagnosticsFiles::makePrivateFolders(m_directory);
}

EventQueue::~EventQueue()
{
    close();
}

void EventQueue::close()
{
    // Calling close twice does nothing more, because the descriptor becomes -1 and the path is
    // cleared. After that, isCurrent matches no file.
    if (m_currentFD >= 0)
        ::close(m_currentFD);
    m_currentFD = -1;
    m_currentPath.reset();
}

QString EventQueue::pathFor(const QString& sessionID) const
{
    return m_directory + QLatin1Char('/') + sessionID + QStringLiteral(".events");
}

QString EventQueue::sidePath(const QString& journalPath)
{
    const QFileInfo info(journalPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".sent");
}

// Only file names are compared, so a path that spells the directory differently still matches the
// open file.
bool EventQueue::isCurrent(const QString& path) const
{
    return m_currentPath && QFileInfo(*m_currentPath).fileName() == QFileInfo(path).fileName();
}

void EventQueue::open(const QString& sessionID, const ClientEnvelope& envelope)
{
    close();
    const QString path = pathFor(sessionID);
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    // lstat before opening tells whether the file is new. Only a new file gets an envelope record,
    // so reopening an existing session appends after its old records.
    const bool existed = ::lstat(native.constData(), &info) == 0;
    // O_APPEND puts every write at the end. O_NOFOLLOW makes the open fail on a symbolic link.
    // Mode 0600 applies only when the file is created.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw IOError(errno);
    m_currentFD = fd;
    m_currentPath = path;
    m_currentEnvelope = envelope;
    if (existed)
        return;
    // Backup exclusion has no meaning on this system; nothing to mark.
    try {
        // write adds its own header, so mid strips the header from the built record. Passing sync
        // as true flushes the envelope to stable storage before any record can follow it.
        write(RecordKind::envelope, envelopeRecord(envelope).mid(qsizetype(headerSize)), true);
    } catch (const IOError&) {
        // Records behind a missing envelope could never be read, so no file is left open
        // without one: the new, empty file goes and appends fail until the next open.
        close();
        ::unlink(native.constData());
        m_cache.erase(path);
        throw;
    }
}

void EventQueue::write(RecordKind kind, QByteArrayView payload, bool sync)
{
    if (m_currentFD < 0)
        throw NotOpen();
    // The length field counts the kind byte too, so the payload must leave room for it.
    if (std::uint64_t(payload.size()) >= 0xffff'ffffu)
        throw IOError(EFBIG);
    // The size before the append is kept so that a failed append can be cut back to it.
    struct stat before { };
    if (::fstat(m_currentFD, &before) != 0)
        throw IOError(errno);

    // A nonzero result is treated as an error number and thrown at the end.
    const int failure = DiagnosticsFiles::writeAll(m_currentFD, recordBytes(kind, payload), m_calls.write);
    if (failure == 0) {
        if (sync)
            ::fsync(m_currentFD);
        return;
    }

    // Part of the record may be in the file. Left there, it would swallow or hide every record
    // appended after it, so the file goes back to its size before this append.
    if (m_calls.truncate(m_currentFD, before.st_size) != 0 && kind != RecordKind::envelope) {
        // The torn bytes stay; continue in a new file for the same envelope so that no record is
        // ever written behind them.
        const QString old = *m_currentPath;
        // The envelope decoded from the file's own first record wins over the one given to open.
        // The stored envelope is used only when the walk fails.
        ClientEnvelope envelope = m_currentEnvelope;
        if (const Walk* walk = walkFile(old); walk && walk->envelope)
            envelope = *walk->envelope;
        // openFresh swallows its own failure and leaves no file open, so later appends throw
        // NotOpen.
        openFresh(envelope);
    }
    // The caller sees the error even when appends have already moved to a new file.
    throw IOError(failure);
}

void EventQueue::openFresh(const ClientEnvelope& envelope)
{
    try {
        // UUIDv7 text starts with its timestamp, so the new file sorts after older ones in
        // files().
        open(UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(QDateTime::currentDateTimeUtc())), envelope);
    } catch (const IOError&) {
        close();
    }
}

// Only entries with the "events" suffix count, and hidden entries are included. A case-sensitive
// name sort puts UUIDv7 session names in time order, which enforceCaps relies on to find the
// oldest file.
QStringList EventQueue::files() const
{
    QDir dir(m_directory);
    QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList result;
    std::vector<QString> names;
    for (const QFileInfo& entry : entries)
        if (entry.suffix() == QLatin1String("events"))
            names.push_back(entry.fileName());
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    for (const QString& name : names)
        result.append(m_directory + QLatin1Char('/') + name);
    return result;
}

// A file that cannot be stat'ed counts as 0 bytes, so a file deleted between listing and sizing
// adds nothing.
std::int64_t EventQueue::sizeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_size;
}

std::int64_t EventQueue::totalBytes() const
{
    std::int64_t total = 0;
    for (const QString& path : files())
        total += sizeOf(path);
    return total;
}

std::uint64_t EventQueue::sentOffset(const QString& journalPath)
{
    const auto bytes = DiagnosticsFiles::readBounded(sidePath(journalPath), 8);
    // A missing side file, or one that does not yield exactly 8 bytes, gives offset 0, so every
    // record counts as unsent.
    if (!bytes || bytes->size() != 8)
        return 0;
    std::uint64_t offset = 0;
    std::memcpy(&offset, bytes->constData(), 8);
    return offset;
}

void EventQueue::remove(const QString& journalPath)
{
    ::unlink(QFile::encodeName(journalPath).constData());
    ::unlink(QFile::encodeName(sidePath(journalPath)).constData());
    // Dropping the cache entry means a new file later made at this path is walked from scratch.
    m_cache.erase(journalPath);
}

// Walks the records of a file. A file seen before whose stamp is unchanged is not read again,
// and one that has only grown since a clean walk (the open file between appends) is read from
// where that walk ended, so draining a large file one batch at a time reads it once.
const EventQueue::Walk* EventQueue::walkFile(const QString& path)
{
    // O_NONBLOCK keeps a FIFO at this path from blocking the open, and the S_ISREG check below
    // then rejects it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info { };
    // Non-regular files and files over 4 GiB are not read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestReadableFile) {
        ::close(fd);
        return nullptr;
    }
    // The times are part of the stamp, so a file rewritten at the same size is still noticed.
    const FileStamp stamp { info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
        nanoseconds(info.st_ctim) };

    Walk walk;
    std::uint64_t base = 0;
    if (auto cached = m_cache.find(path); cached != m_cache.end()) {
        CacheEntry& entry = cached->second;
        // With an unchanged stamp the cached walk is returned without reading. The pointer stays
        // valid until that entry is erased or replaced.
        if (entry.stamp == stamp) {
            ::close(fd);
            return &entry.walk;
        }
        // Resuming is only correct on the same inode, with a larger size, after a clean walk that
        // found an envelope and stopped exactly at the old size. For example, a cached walk of
        // 1000 bytes stopping at 1000, with the file now 1300 bytes, reads and parses only bytes
        // 1000 to 1300.
        const bool grownOnly = entry.stamp.device == stamp.device && entry.stamp.inode == stamp.inode
            && entry.stamp.size < stamp.size && !entry.walk.damaged && entry.walk.envelope
            && entry.walk.stop == std::uint64_t(entry.stamp.size);
        // The cached walk moves into this one; the entry is rewritten or dropped below.
        if (grownOnly) {
            walk = std::move(entry.walk);
            base = walk.stop;
        }
        // The old entry is erased in every case, so a file that cannot be read now leaves no
        // entry.
        m_cache.erase(cached);
    }

    const auto read = DiagnosticsFiles::readAt(fd, qint64(base), qint64(std::uint64_t(info.st_size) - base));
    ::close(fd);
    if (!read)
        return nullptr;
    const QByteArray& data = *read;
    const qsizetype done = data.size();
    m_bytesRead += std::uint64_t(done);
    // The stamp records the size actually read. If fewer bytes came back than fstat reported, the
    // next call sees a size mismatch and reads again.
    const FileStamp readStamp { stamp.device, stamp.inode, off_t(base + done), stamp.modifiedNs, stamp.changedNs };

    const std::uint64_t size = base + std::uint64_t(data.size());
    std::uint64_t p = base;
    walk.damaged = false;
    while (true) {
        // Fewer than 5 bytes left cannot hold a header, so the walk stops there.
        if (size - p < headerSize)
            break;
        const char* at = data.constData() + (p - base);
        const std::uint32_t length = readLength(at);
        // A zero length, which lacks even the kind byte, ends the walk, and so does a record
        // running past the data. For example, at p = 100 a length of 40 needs the data to reach
        // 144.
        if (length == 0 || p + 4 + length > size)
            break;
        const auto kind = std::uint8_t(at[4]);
        const std::uint64_t end = p + 4 + length;
        const QByteArrayView payload(at + headerSize, qsizetype(length - 1));
        // Offset 0 must hold an envelope that decodes. Otherwise the walk ends at 0 with no
        // envelope, and checkedWalk deletes the file. A resumed walk starts past 0 and keeps the
        // envelope it moved in.
        if (p == 0) {
            if (kind != std::uint8_t(RecordKind::envelope))
                break;
            walk.envelope = ClientEnvelope::decode(payload);
            if (!walk.envelope)
                break;
        } else if (kind == std::uint8_t(RecordKind::event) || kind == std::uint8_t(RecordKind::report)) {
            // Later records of any other kind still advance p but are not kept. Each kept record
            // stores its end offset for comparison with the side file.
            walk.records.push_back(Record { RecordKind(kind), payload.toByteArray(), end });
        }
        p = end;
    }
    // A damaged walk has bytes left after stop. For example, a size of 1300 with stop at 1290
    // leaves a 10-byte torn tail.
    walk.stop = p;
    walk.damaged = p != size;
    // A reference into std::map stays valid across later inserts, so the returned pointer survives
    // other walks.
    CacheEntry& entry = m_cache[path];
    entry = CacheEntry { readStamp, std::move(walk) };
    return &entry.walk;
}

const EventQueue::Walk* EventQueue::checkedWalk(const QString& path)
{
    const Walk* walk = walkFile(path);
    if (!walk)
        return nullptr;
    // Without an envelope no record in the file can be used, so the journal and its side file are
    // deleted.
    if (!walk->envelope) {
        remove(path);
        return nullptr;
    }
    // Only files other than the open one are trimmed. The open file keeps its tail and stays
    // marked damaged.
    if (walk->damaged && !isCurrent(path)) {
        // A torn or damaged tail is cut away; the shorter file is walked again.
        if (::truncate(QFile::encodeName(path).constData(), off_t(walk->stop)) == 0) {
            // After truncating to stop, the file ends at its last whole record. Erasing the entry
            // forces a full walk, which now finds the file clean. If truncate fails, the damaged
            // walk is returned as it is.
            m_cache.erase(path);
            walk = walkFile(path);
        }
    }
    return walk && walk->envelope ? walk : nullptr;
}

// Binary search for the first record ending after the delivered offset. With ends at 50, 120 and
// 200 and sent at 120, the result is the record ending at 200.
std::vector<EventQueue::Record>::const_iterator EventQueue::firstUnsent(const Walk& walk, std::uint64_t sent)
{
    // Records are in file order, so their end offsets ascend.
    return std::partition_point(
        walk.records.begin(), walk.records.end(), [sent](const Record& record) { return record.end <= sent; });
}

std::optional<EventQueue::ParsedFile> EventQueue::parse(const QString& path)
{
    const Walk* walk = checkedWalk(path);
    if (!walk)
        return std::nullopt;
    return ParsedFile { *walk->envelope, { firstUnsent(*walk, sentOffset(path)), walk->records.end() } };
}

std::optional<EventQueue::Batch> EventQueue::nextBatch(int maxEvents, int maxReports)
{
    const QStringList paths = files();
    // Cache entries for files no longer listed are dropped first.
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = paths.contains(it->first) ? std::next(it) : m_cache.erase(it);

    // Files are tried oldest first, and the first one with any unsent record supplies the batch.
    for (const QString& path : paths) {
        const Walk* walk = checkedWalk(path);
        if (!walk)
            continue;
        const auto first = firstUnsent(*walk, sentOffset(path));
        if (first == walk->records.end())
            continue;
        // The inode taken here goes into the batch so that retire can tell whether the file was
        // replaced.
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue;

        // A batch holds one kind only, taken from the first unsent record, and it stops at the
        // first record of the other kind.
        const RecordKind kind = first->kind;
        const bool reports = kind == RecordKind::report;
        const int maxCount = reports ? maxReports : maxEvents;
        const std::int64_t maxBytes = reports ? reportBatchBytes : eventBatchBytes;
        Batch batch { path, std::uint64_t(info.st_ino), reports ? BatchKind::reports : BatchKind::events,
            *walk->envelope, {}, 0 };
        std::int64_t bytes = 0;
        for (auto record = first; record != walk->records.end(); ++record) {
            if (record->kind != kind)
                break;
            // The first record always goes in, even when it alone passes the limits, so an
            // oversize record cannot block the queue. Later records stop at maxCount or at the
            // byte limit. For example, with 1 MiB event payloads and the 3 MiB event limit, three
            // fit and the fourth ends the batch.
            if (!batch.payloads.empty()
                && (std::int64_t(batch.payloads.size()) >= maxCount || bytes + record->payload.size() > maxBytes))
                break;
            bytes += record->payload.size();
            batch.endOffset = record->end;
            batch.payloads.push_back(record->payload);
        }
        return batch;
    }
    return std::nullopt;
}

void EventQueue::retire(const Batch& batch)
{
    struct stat info { };
    if (::stat(QFile::encodeName(batch.filePath).constData(), &info) != 0)
        return;
    // A different inode means the file was replaced after the batch was taken, so nothing is
    // recorded.
    if (std::uint64_t(info.st_ino) != batch.fileID)
        return;
    // The offset is stored as 8 bytes in host order, the same way sentOffset reads it.
    char bytes[8];
    std::memcpy(bytes, &batch.endOffset, 8);
    DiagnosticsFiles::tryReplaceWhole(sidePath(batch.filePath), QByteArrayView(bytes, 8));
    // Once everything in the file is delivered, the open file restarts with only its envelope, and
    // any other file is deleted.
    if (batch.endOffset >= std::uint64_t(info.st_size)) {
        if (isCurrent(batch.filePath))
            resetCurrent();
        else
            remove(batch.filePath);
    }
}

void EventQueue::resetCurrent()
{
    if (!m_currentPath)
        return;
    const QString path = *m_currentPath;
    // When parse yields nothing, resetCurrent stops here and the file is not reopened.
    const auto parsed = parse(path);
    if (!parsed)
        return;
    const QByteArray record = envelopeRecord(parsed->envelope);
    close();
    const QString side = sidePath(path);
    const QByteArray nativeSide = QFile::encodeName(side);
    struct stat info { };
    // The side file must be gone before the journal is replaced. Otherwise its old offset, say
    // 5000, would mark every record of the new, shorter file as delivered. If the unlink fails,
    // the journal is left whole and only reopened.
    const bool sideGone = ::lstat(nativeSide.constData(), &info) != 0 || ::unlink(nativeSide.constData()) == 0;
    // Written by whole replacement, so the new file is 0600 like one made by open.
    if (sideGone)
        DiagnosticsFiles::tryReplaceWhole(path, record);
    // The journal's contents changed, so its cached walk no longer applies.
    m_cache.erase(path);
    try {
        // The file exists again, so open writes no second envelope. A failure leaves no file open.
        open(sessionIDOf(path), parsed->envelope);
    } catch (const IOError&) {
    }
}

EventQueue::Counts EventQueue::pendingCounts(const QString& path)
{
    Counts counts;
    // A file that fails checkedWalk counts as zero.
    if (const Walk* walk = checkedWalk(path))
        for (auto record = firstUnsent(*walk, sentOffset(path)); record != walk->records.end(); ++record)
            (record->kind == RecordKind::event ? counts.events : counts.reports) += 1;
    return counts;
}

EventQueue::Counts EventQueue::pendingCounts()
{
    Counts total;
    for (const QString& path : files()) {
        const Counts counts = pendingCounts(path);
        total.events += counts.events;
        total.reports += counts.reports;
    }
    return total;
}

std::vector<EventQueue::Drop> EventQueue::enforceCaps(const QDateTime& now)
{
    std::vector<Drop> drops;
    Counts aged;
    for (const QString& path : files()) {
        // A file's age comes from the timestamp in its UUIDv7 name. Other names fall back to the
        // modification time and then to now, which makes them count as new.
        QDateTime date = UUIDv7Kit::UUIDv7::timestamp(sessionIDOf(path)).value_or(QDateTime());
        if (!date.isValid()) {
            const QFileInfo info(path);
            date = info.exists() ? info.lastModified() : now;
            if (!date.isValid())
                date = now;
        }
        // With a maxAge of 7 days, a file 8 days old goes on past this check.
        if (date.msecsTo(now) < m_maxAge.count())
            continue;
        // An old file that is not open is counted and then deleted.
        if (!isCurrent(path)) {
            const Counts counts = pendingCounts(path);
            remove(path);
            aged.events += counts.events;
            aged.reports += counts.reports;
            continue;
        }
        // The open file's envelope moves to a new file named from now before the old file is
        // removed, so appends continue without a gap.
        const auto parsed = parse(path);
        if (!parsed)
            continue;
        try {
            open(UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(now)), parsed->envelope);
        } catch (const IOError&) {
            // If the new file cannot be made, the old session is reopened so appends go on there,
            // and the old file stays for now.
            try {
                open(sessionIDOf(path), parsed->envelope);
            } catch (const IOError&) {
            }
            continue;
        }
        remove(path);
        // parsed->records holds only the unsent records, so delivered ones are not counted as
        // dropped.
        for (const Record& record : parsed->records)
            (record.kind == RecordKind::event ? aged.events : aged.reports) += 1;
    }
    // A Drop entry is added only when something was counted.
    if (aged.events + aged.reports >= 1)
        drops.push_back(Drop { aged.events, aged.reports, QStringLiteral("age") });

    Counts capped;
    // A file that cannot be deleted is tried once; without this the loop would never end.
    std::set<QString> tried;
    // The oldest files other than the open one are deleted one at a time until the total fits
    // under capBytes.
    while (totalBytes() > m_capBytes) {
        QStringList candidates;
        for (const QString& path : files())
            if (!isCurrent(path) && !tried.contains(path))
                candidates.append(path);
        if (!candidates.isEmpty()) {
            const QString oldest = candidates.front();
            tried.insert(oldest);
            const Counts counts = pendingCounts(oldest);
            remove(oldest);
            // A file adds to the counts only if it is really gone.
            if (!QFileInfo::exists(oldest)) {
                capped.events += counts.events;
                capped.reports += counts.reports;
            }
            continue;
        }
        // When only the open file remains over the cap, it is cut back to its envelope and its
        // unsent records count as dropped. The loop ends after that whether or not the total now
        // fits.
        if (m_currentPath) {
            const Counts counts = pendingCounts(*m_currentPath);
            capped.events += counts.events;
            capped.reports += counts.reports;
            resetCurrent();
        }
        break;
    }
    if (capped.events + capped.reports >= 1)
        drops.push_back(Drop { capped.events, capped.reports, QStringLiteral("cap") });
    return drops;
}

void EventQueue::clearAll()
{
    // Every entry in the directory is removed, not only journal and side files.
    close();
    m_cache.clear();
    const QDir dir(m_directory);
    for (const QString& name :
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted))
        DiagnosticsFiles::removeItem(dir.filePath(name));
}

} // namespace SkerrowKit
