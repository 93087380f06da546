/*
 * Downloads an update archive straight into a file with POSIX calls, one piece of the response at
 * a time, and checks a file's Ed25519 signature. download repeats HTTP requests in a loop. A sink
 * lambda handles each response piece as it arrives, and on the first piece of each attempt it
 * decides from the status and headers whether to append, to restart the file, or to abandon the
 * attempt. It shares received, expected and validator with the loop, which then sorts the
 * attempt's outcome into success, a failure for good, or a retry. verify maps the finished file
 * and passes its bytes to Ed25519SigningKey::verify.
 */
#include "ArchiveDownload.h"

#include "Ed25519SigningKey.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdaterKit::ArchiveDownload {

namespace {

// The doubled retry delay stops growing here: 1 s, 2 s, 4 s, … up to 30 s.
constexpr std::chrono::milliseconds longestRetryDelay { 30'000 };

UpdaterError downloadFailed(const QString& why)
{
    return UpdaterError(UpdaterError::downloadFailedCode, QStringLiteral("The update could not be downloaded: ") + why);
}

// The first byte's offset and the whole size (-1 when "*") of "bytes <first>-<last>/<size>".
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t size = -1;
};

std::optional<ContentRange> contentRange(const QString& value)
{
    if (!value.startsWith(u"bytes "))
        return std::nullopt;
    const QString range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf(u'-');
    const qsizetype slash = range.indexOf(u'/');
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    bool ok = false;
    ContentRange parsed;
    parsed.first = range.left(dash).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString size = range.mid(slash + 1);
    if (size != u"*") {
        parsed.size = size.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return parsed;
}

// What ties a request for the rest to the version of the file the first part came from: a
// strong entity tag, else the modification date.
QString validatorOf(const HTTPKit::HTTPResponse& head)
{
    // If-Range accepts only strong entity tags, so a weak "W/" tag falls back to the date.
    if (const auto tag = head.header(u"etag"); tag && !tag->startsWith(u"W/"))
        return *tag;
    return head.header(u"last-modified").value_or(QString());
}

// Loops because write may take only part of the piece; a call interrupted by a signal is retried,
// and an error or a zero-byte write fails.
bool writeAll(int fd, QByteArrayView piece)
{
    while (!piece.isEmpty()) {
        const ssize_t written = ::write(fd, piece.data(), std::size_t(piece.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        piece = piece.sliced(written);
    }
    return true;
}

// Waits for `delay` or until `stop` is requested; false when it was.
bool pause(std::chrono::milliseconds delay, const std::stop_token& stop)
{
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock held(lock);
    // The predicate never becomes true, so wait_for returns false both on timeout and on a stop
    // request; the stop check tells the two apart.
    return !woken.wait_for(held, stop, delay, [] { return false; }) && !stop.stop_requested();
}

} // namespace

void download(const HTTPKit::HTTPClient& client, const QUrl& url, const QString& path, std::int64_t announcedLength,
    const Progress& progress, std::stop_token stop, const Options& options)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    ::unlink(encodedPath.constData());
    const int fd = ::open(encodedPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw downloadFailed(QStringLiteral("its file cannot be created."));
    // Closes the descriptor on every way out, throws included.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    std::int64_t received = 0;
    // The most bytes any attempt has reached; only passing it counts as progress between attempts.
    std::int64_t furthest = 0;
    // Stays 0 until an announced length or a response header gives the size.
    std::int64_t expected = announcedLength;
    QString validator;
    int fruitless = 0;
    std::chrono::milliseconds delay = options.retryDelay;
    // Empties the file and moves the write position back to 0; false when either call fails.
    const auto startOver = [&] {
        received = 0;
        validator.clear();
        return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    };
    if (progress)
        progress(0, expected);

    for (;;) {
        if (stop.stop_requested())
            throw downloadFailed(QStringLiteral("it was cancelled."));
        HTTPKit::HeaderMap headers { { QStringLiteral("Cache-Control"), { QStringLiteral("no-cache") } } };
        // A first attempt, or one after starting over, asks for the whole file.
        if (received > 0) {
            headers.insert(QStringLiteral("Range"), { QStringLiteral("bytes=%1-").arg(received) });
            if (!validator.isEmpty())
                headers.insert(QStringLiteral("If-Range"), { validator });
        }
        bool answerStarted = false;
        bool resumedElsewhere = false;
        std::optional<UpdaterError> refusal;
        const auto sink = [&](const HTTPKit::HTTPResponse& head, QByteArrayView piece) {
            // The head is examined once per attempt, on its first piece.
            if (!answerStarted) {
                answerStarted = true;
                std::optional<ContentRange> range;
                if (head.status == 206)
                    range = contentRange(head.header(u"content-range").value_or(QString()));
                // A partial answer that does not begin at the first byte still missing cannot be
                // appended; the attempt stops and the file is started over below.
                if (head.status == 206 && (!range || range->first != received)) {
                    resumedElsewhere = true;
                    return false;
                }
                // Any status but 206 after bytes were kept means the body starts at byte 0, so the
                // file starts over: with 500 bytes held and a 200 answer, writing resumes at 0.
                if (head.status != 206 && received > 0 && !startOver()) {
                    refusal = downloadFailed(QStringLiteral("its file cannot be written."));
                    return false;
                }
                if (const QString tag = validatorOf(head); !tag.isEmpty())
                    validator = tag;
                // Content-Length is used only for a full answer, since on a 206 it counts only the
                // part sent.
                if (expected <= 0) {
                    if (range && range->size > 0)
                        expected = range->size;
                    else if (head.status != 206)
                        expected = head.header(u"content-length").value_or(QString()).toLongLong();
                }
            }
            // With expected 1000, received 800 and a 300-byte piece, 300 > 200 and the download is
            // refused.
            const std::int64_t limit = expected > 0 ? std::min(expected, options.maximumSize) : options.maximumSize;
            if (piece.size() > limit - received) {
                refusal = downloadFailed(QStringLiteral("it is larger than announced."));
                return false;
            }
            if (!writeAll(fd, piece)) {
                refusal = downloadFailed(QStringLiteral("its file cannot be written."));
                return false;
            }
            received += piece.size();
            if (progress)
                progress(received, expected);
            return true;
        };
        const HTTPKit::HTTPResult result
            = client.send({ url.toString(QUrl::FullyEncoded), std::nullopt, headers, {}, sink }, stop);
        // Thrown only after send returns, because the sink can only stop the transfer, not throw
        // through it.
        if (refusal)
            throw *refusal;

        QString problem;
        if (const auto* failure = std::get_if<HTTPKit::HTTPFailure>(&result)) {
            using Reason = HTTPKit::HTTPFailure::Reason;
            if (failure->reason == Reason::cancelled)
                throw downloadFailed(QStringLiteral("it was cancelled."));
            // Only a dropped exchange or a timeout is retried; any other failure ends the
            // download.
            if (failure->reason != Reason::exchangeFailed && failure->reason != Reason::timedOut)
                throw downloadFailed(failure->error.description);
            if (resumedElsewhere && !startOver())
                throw downloadFailed(QStringLiteral("its file cannot be written."));
            problem = failure->error.description;
        } else {
            const auto& response = std::get<HTTPKit::HTTPResponse>(result);
            if (response.status == 416 && received > 0) {
                // The part asked for is gone (the file changed and shrank): start over.
                if (!startOver())
                    throw downloadFailed(QStringLiteral("its file cannot be written."));
                problem = QStringLiteral("the server no longer had the rest.");
            } else if (response.status < 200 || response.status > 299) {
                throw downloadFailed(QStringLiteral("the server answered %1.").arg(response.status));
            } else if (expected > 0 && received != expected) {
                // The server finished its answer: asking again would bring the same.
                throw UpdaterError(
                    UpdaterError::downloadFailedCode, QStringLiteral("The update's download is incomplete."));
            } else {
                // The bytes are flushed to disk before success is reported.
                if (::fsync(fd) != 0)
                    throw downloadFailed(QStringLiteral("its file cannot be written."));
                return;
            }
        }

        // Only bytes past the furthest point yet reached count: a server that ignores ranges
        // and drops at the same place every time is given up on.
        if (received > furthest) {
            // New bytes reset the count of fruitless attempts and the delay, and the next request
            // goes out at once.
            furthest = received;
            fruitless = 0;
            delay = options.retryDelay;
            continue;
        }
        // With 4 allowed attempts, the fourth in a row without new bytes ends the download, after
        // waits of 1, 2 and 4 seconds.
        if (++fruitless >= options.fruitlessAttempts)
            throw downloadFailed(problem);
        if (!pause(delay, stop))
            throw downloadFailed(QStringLiteral("it was cancelled."));
        delay = std::min(delay * 2, longestRetryDelay);
    }
}

// Every failure gives the same error, so a bad signature, an unreadable file and a non-regular
// file read alike.
std::optional<UpdaterError> verify(const QString& path, const QString& signatureBase64, const QByteArray& publicKey)
{
    const UpdaterError invalid(UpdaterError::archiveSignatureCode,
        QStringLiteral("The update is not signed by the maker of this application and was not installed."));
    const auto signature
        = QByteArray::fromBase64Encoding(signatureBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature)
        return invalid;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return invalid;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return invalid;
    // An empty file is checked against an empty message directly, since mmap refuses a length of
    // 0.
    if (info.st_size == 0)
        return Ed25519SigningKey::verify(publicKey, QByteArrayView(), signature.decoded) ? std::nullopt
                                                                                         : std::optional(invalid);
    // The signature covers the whole archive in one piece; mapped, its pages are the file's
    // own cached ones, read once in order, rather than a copy in memory.
    void* mapped = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return invalid;
    const auto unmap = qScopeGuard([&] { ::munmap(mapped, std::size_t(info.st_size)); });
    ::madvise(mapped, std::size_t(info.st_size), MADV_SEQUENTIAL);
    const QByteArrayView bytes(static_cast<const char*>(mapped), qsizetype(info.st_size));
    if (Ed25519SigningKey::verify(publicKey, bytes, signature.decoded))
        return std::nullopt;
    return invalid;
}

} // namespace UpdaterKit::ArchiveDownload
