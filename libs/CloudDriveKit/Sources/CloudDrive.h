#pragma once

#include "SyncService.h"

#include <QString>

#include <memory>

namespace CloudDriveKit {

// The state of one file that a sync service may hold.
namespace CloudDrive {

enum class ItemStatus {
    // No file at the location, as far as this machine can tell.
    missing,
    // The file is synced but its content is not on this machine; a download has been
    // started when one was asked for.
    downloading,
    // The content is on this machine and can be read.
    current,
};

// What asking for a file's status does about content that is not on this machine.
enum class Download {
    // Only answers; nothing is fetched.
    leave,
    // Also asks the service to fetch the content, without waiting for it.
    start,
};

// The status of the file at `path`. A file the service does not sync counts as current when
// it exists and missing when it does not. A synced file whose content is on this machine
// (also an older local copy with a newer one on its way) is current; otherwise it is
// downloading, and with Download::start its download is requested.
// Never fails: a failing request falls back to the existence test, and a failing download
// request still answers downloading.
ItemStatus status(
    const QString& path, Download download, const std::shared_ptr<SyncService>& service = SyncService::local());

const char* toString(ItemStatus status);

} // namespace CloudDrive

} // namespace CloudDriveKit
