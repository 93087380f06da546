#pragma once

#include <QString>

namespace CloudDriveKit {

// One conflict version of a file that the sync service keeps beside it after two machines
// changed the file at once: where its bytes can be read, whether it has been resolved, and
// its removal.
class FileVersion {
public:
    virtual ~FileVersion() = default;

    virtual QString url() const = 0;
    virtual bool isResolved() const = 0;
    virtual void setResolved(bool resolved) = 0;
    // Removes the version and its bytes; throws FileError when that fails.
    virtual void remove() = 0;
};

} // namespace CloudDriveKit
