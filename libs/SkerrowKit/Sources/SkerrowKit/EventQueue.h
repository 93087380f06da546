#pragma once

#include "ClientEnvelope.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <sys/types.h>
#include <vector>

namespace SkerrowKit {

// The diagnostics service's durable outbox: every event and crash report is appended to the
// session's journal file before anything tries to send it, delivery reads batches of unsent
// records and records how far each file has been delivered in a side file, and the age and size
// caps bound what is kept. Owned by the worker and used only from it (not thread-safe).
//
// A journal file ("<session>.events") is a sequence of records: a 4-byte little-endian length
// (kind byte + payload), a kind byte and a serialized message. The first record is the file's
// envelope. The side file ("<session>.sent") holds 8 bytes, the end offset of the last delivered
// record in host order (little-endian here).
class EventQueue final {
public:
    enum class RecordKind : std::uint8_t { envelope = 0, event = 1, report = 2 };
    enum class BatchKind { events, reports };

    struct Record {
        RecordKind kind;
        QByteArray payload;
        std::uint64_t end;
        bool operator==(const Record&) const = default;
    };

    struct ParsedFile {
        ClientEnvelope envelope;
        // Undelivered event and report records, in file order.
        std::vector<Record> records;
        bool operator==(const ParsedFile&) const = default;
    };

    struct Batch {
        QString filePath;
        // The file's inode when the batch was taken: a file replaced since then is not retired.
        std::uint64_t fileID = 0;
        BatchKind kind = BatchKind::events;
        ClientEnvelope envelope;
        std::vector<QByteArray> payloads;
        std::uint64_t endOffset = 0;
    };

    struct Drop {
        int events = 0;
        int reports = 0;
        QString reason;
        bool operator==(const Drop&) const = default;
    };

    struct Counts {
        int events = 0;
        int reports = 0;
        bool operator==(const Counts&) const = default;
    };

    // Appending without an open file.
    class NotOpen : public std::runtime_error {
    public:
        NotOpen();
    };
    // A failed system call; `code` is its error number.
    class IOError : public std::runtime_error {
    public:
        explicit IOError(int code);
        int code;
    };

    // The two calls an append can fail in, replaceable so that tests can make them fail.
    struct SystemCalls {
        std::function<ssize_t(int fd, const void* data, size_t size)> write;
        std::function<int(int fd, off_t size)> truncate;
    };

    static constexpr std::int64_t reportBatchBytes = 16 * 1024 * 1024;
    static constexpr std::int64_t eventBatchBytes = 3 * 1024 * 1024;

    // Creates `directory` (private, with any missing parents); throws DiagnosticsFiles::FileError
    // when it cannot.
    EventQueue(QString directory, std::int64_t capBytes, std::chrono::milliseconds maxAge,
        std::optional<SystemCalls> calls = std::nullopt);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    const QString& directory() const { return m_directory; }
    std::optional<QString> currentPath() const { return m_currentPath; }

    // Makes "<sessionID>.events" the open file, creating it with its envelope record when it
    // does not exist. Throws IOError.
    void open(const QString& sessionID, const ClientEnvelope& envelope);
    // Appends one record; `sync` flushes it to stable storage. Throws NotOpen or IOError. A
    // failed append leaves no trace: the file is cut back to its size before the append, or,
    // when that fails too, appends continue in a fresh file with the same envelope.
    void write(RecordKind kind, QByteArrayView payload, bool sync);

    // The journal files, oldest first.
    QStringList files() const;
    std::int64_t totalBytes() const;
    // Reads and checks one journal file; deletes a file without an envelope and cuts a damaged
    // tail off a file that is not open.
    std::optional<ParsedFile> parse(const QString& path);
    // Closes the open file; later appends fail until a file is opened again.
    void close();
    std::optional<Batch> nextBatch(int maxEvents, int maxReports);
    void retire(const Batch& batch);
    std::vector<Drop> enforceCaps(const QDateTime& now);
    Counts pendingCounts();
    void clearAll();

    // Bytes read from journal files since the journal was made, for measurements.
    std::uint64_t bytesRead() const { return m_bytesRead; }

    static std::int64_t sizeOf(const QString& path);
    static std::uint64_t sentOffset(const QString& journalPath);
    static QString sidePath(const QString& journalPath);
    // Deletes a journal file and then its side file, failures ignored.
    void remove(const QString& journalPath);

private:
    // What one walk over a file found, kept so that a file read before is not read again:
    // every event and report record (delivered or not) and where the walk stopped.
    struct Walk {
        std::optional<ClientEnvelope> envelope;
        std::vector<Record> records;
        std::uint64_t stop = 0;
        bool damaged = false;
    };
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct CacheEntry {
        FileStamp stamp;
        Walk walk;
    };

    void resetCurrent();
    void openFresh(const ClientEnvelope& envelope);
    Counts pendingCounts(const QString& path);
    // The walk of a file, kept in the cache; null when the file cannot be read.
    const Walk* walkFile(const QString& path);
    // walkFile with the checks of parse applied: null (and the file deleted) without an
    // envelope, a damaged tail cut off a file that is not open.
    const Walk* checkedWalk(const QString& path);
    static std::vector<Record>::const_iterator firstUnsent(const Walk& walk, std::uint64_t sent);
    bool isCurrent(const QString& path) const;
    QString pathFor(const QString& sessionID) const;

    QString m_directory;
    std::int64_t m_capBytes;
    std::chrono::milliseconds m_maxAge;
    SystemCalls m_calls;
    std::optional<QString> m_currentPath;
    int m_currentFD = -1;
    ClientEnvelope m_currentEnvelope;
    std::map<QString, CacheEntry> m_cache;
    std::uint64_t m_bytesRead = 0;
};

} // namespace SkerrowKit
