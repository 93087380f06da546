#pragma once

#include "LibraryContents.h"
#include "LibraryLayout.h"
#include "Record.h"

#include "CoordinatedFolder.h"
#include "SyncService.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace corvia {

// Reads the whole library folder into memory and settles, on the way, what syncing left
// behind: for each record the main file, its copies under other names and the conflict
// versions the sync service keeps compete, and the newest `modified` wins. The winner becomes
// the main file; the versions that were read are resolved and the copies that were read are
// deleted. A file named for one record that holds another is a copy of the record it holds,
// unless that record has no other file. Records still downloading, damaged (too large or too
// deeply nested included) or from a newer format are counted and left on disk untouched; no
// single file makes a read fail.
//
// A plain value without state of its own; every read starts from the disk. Operations block
// while they wait for the disk and for the coordinated folder.
class LibraryFolder {
public:
    // The outcomes of reading one record besides the record itself.
    struct Downloading {
        bool operator==(const Downloading&) const = default;
    };
    struct Unreadable {
        // What is wrong with the main file.
        RecordProblem problem = RecordProblem::damaged;
        bool operator==(const Unreadable&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    template <typename Value> using ReadResult = std::variant<Record<Value>, Downloading, Unreadable, Missing>;

    LibraryFolder(LibraryLayout layout, std::shared_ptr<CloudDriveKit::CoordinatedFolder> coordinated,
        std::shared_ptr<CloudDriveKit::SyncService> sync = CloudDriveKit::SyncService::local());

    const LibraryLayout& layout() const { return m_layout; }
    const std::shared_ptr<CloudDriveKit::CoordinatedFolder>& coordinated() const { return m_coordinated; }
    const std::shared_ptr<CloudDriveKit::SyncService>& sync() const { return m_sync; }

    // Creates Photos, Templates and Assets when missing, in that order. Throws the first
    // failure (CloudDriveKit::FileError); the folders after it are not tried.
    void prepare() const;

    // Reads and merges the whole folder. Never fails.
    LibraryContents read() const;

    // Reads and merges one record: the main file at `url` (which need not exist) with its
    // `copies` and its conflict versions. Ties go to the main file, then to the earlier
    // version, then to versions over copies, then to the earlier copy. Never throws.
    // Instantiated for PhotoProject, PhotoTemplate and PhotoSettings.
    template <typename Value> ReadResult<Value> readRecord(const QString& url, const QStringList& copies) const;

private:
    template <typename Value>
    void load(const QString& folder, std::map<QUuid, Record<Value>>& records, LibraryContents& contents) const;

    LibraryLayout m_layout;
    std::shared_ptr<CloudDriveKit::CoordinatedFolder> m_coordinated;
    std::shared_ptr<CloudDriveKit::SyncService> m_sync;
};

} // namespace corvia
