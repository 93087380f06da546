#pragma once

#include "HTTPClient.h"
#include "UpdaterError.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

// Downloading an update's archive into a file, piece by piece, so that the file is its only
// copy: memory stays the same whatever the archive's size.
namespace UpdaterKit::ArchiveDownload {

// The bytes in the file so far and the archive's whole size (0 while unknown). After the server
// sent the archive again from its start, `received` goes back down.
using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;

struct Options {
    // Attempts in a row that bring no new byte before the download is given up.
    int fruitlessAttempts = 4;
    // The wait before another attempt after one that brought nothing; it doubles each time.
    std::chrono::milliseconds retryDelay { 1000 };
    // The largest archive taken.
    std::int64_t maximumSize = std::int64_t(1) << 31;
};

// Downloads `url` into a new file at `path` (readable and writable by its owner only; whatever
// lay there is replaced). A connection that drops part-way is followed by a request for the
// rest ("Range", tied by "If-Range" to the same version of the file where the server named
// one); a server that sends the whole archive again instead, or no longer has the part asked
// for, starts the file over. An attempt that brings new bytes is retried at once, one that
// brings none after a growing wait. `announcedLength` (0 when unknown) is the size the file
// must reach. The file is flushed before this returns.
//
// Throws UpdaterError (downloadFailedCode) when the download fails for good, is cancelled
// through `stop`, or the file cannot be written; the file may then hold part of the archive.
void download(const HTTPKit::HTTPClient& client, const QUrl& url, const QString& path, std::int64_t announcedLength,
    const Progress& progress, std::stop_token stop, const Options& options = {});

// None when the file's bytes carry the Ed25519 signature `signatureBase64` under the raw 32-byte
// `publicKey`; else the error (archiveSignatureCode). The file is mapped, not read into memory.
std::optional<UpdaterError> verify(const QString& path, const QString& signatureBase64, const QByteArray& publicKey);

} // namespace UpdaterKit::ArchiveDownload
