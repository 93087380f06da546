#include "LibraryFolder.h"

#include "LibraryCoding.h"

#include "CloudDrive.h"
#include "Conflicts.h"
#include "FileError.h"
#include "PosixFiles.h"
#include "UuidText.h"

#include <QFile>
#include <QSet>

namespace corvia {

using CloudDriveKit::CloudDrive::ItemStatus;
namespace PosixFiles = CloudDriveKit::PosixFiles;

namespace {

// A record that this version can use, or none: the bytes may be damaged, miss a key, carry a
// value the type rejects, or come from a newer format.
template <typename Value>
std::optional<Record<Value>> usable(const QByteArray& bytes)
{
    try {
        auto record = LibraryCoding::decodeRecord<Value>(bytes);
        if (record.isReadable())
            return record;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

LibraryFolder::LibraryFolder(LibraryLayout layout, std::shared_ptr<CloudDriveKit::CoordinatedFolder> coordinated,
                             std::shared_ptr<CloudDriveKit::SyncService> sync)
    : m_layout(std::move(layout))
    , m_coordinated(std::move(coordinated))
    , m_sync(std::move(sync))
{
}

void LibraryFolder::prepare() const
{
    for (const QString& folder : { m_layout.photos(), m_layout.templates(), m_layout.assets() })
        PosixFiles::createFolders(folder);
}

LibraryContents LibraryFolder::read() const
{
    LibraryContents contents;
    load(m_layout.photos(), contents.photos, contents);
    load(m_layout.templates(), contents.templates, contents);
    const auto settings = readRecord<PhotoSettings>(m_layout.settings(), {});
    if (const auto* record = std::get_if<Record<PhotoSettings>>(&settings))
        contents.settings = *record;
    else if (std::holds_alternative<Downloading>(settings))
        ++contents.downloading;
    else if (std::holds_alternative<Unreadable>(settings))
        ++contents.unreadable;
    return contents;
}

template <typename Value>
void LibraryFolder::load(const QString& folder, std::map<QUuid, Record<Value>>& records,
                         LibraryContents& contents) const
{
    const auto found = LibraryLayout::records(folder);
    QSet<QUuid> ids;
    for (const auto& [id, path] : found.files)
        ids.insert(id);
    for (const auto& [id, paths] : found.copies)
        ids.insert(id);
    const auto mainFile = [&](const QUuid& id) {
        const auto file = found.files.find(id);
        return file != found.files.end() ? file->second : LibraryLayout::mainFile(folder, id);
    };
    const auto copiesOf = [&](const QUuid& id) {
        const auto copies = found.copies.find(id);
        return copies != found.copies.end() ? copies->second : QStringList();
    };
    std::map<QUuid, ReadResult<Value>> results;
    for (const QUuid& id : ids)
        results.emplace(id, readRecord<Value>(mainFile(id), copiesOf(id)));

    // A file named for one record that holds another (left by a tool that copied a file over
    // another, or renamed it) is a copy of the record its content names, merged like any copy.
    // Shown as it stands it would be that record twice, and no save could pass. A stray whose
    // record has no file at all is loaded as it stands, and the next save writes it under its
    // own id.
    std::map<QUuid, QList<QUuid>> strays;
    for (const auto& [id, result] : results)
        if (const auto* record = std::get_if<Record<Value>>(&result); record && record->value.id != id)
            strays[record->value.id].append(id);
    for (const auto& [owner, names] : strays) {
        const auto own = results.find(owner);
        const bool hasFile = own != results.end() && !std::holds_alternative<Missing>(own->second);
        // A file of the owner's name holding yet another record is not the owner's to merge into.
        const auto* ownRecord = hasFile ? std::get_if<Record<Value>>(&own->second) : nullptr;
        if ((ownRecord && ownRecord->value.id != owner) || (!hasFile && names.size() < 2))
            continue;
        QStringList copies = copiesOf(owner);
        for (const QUuid& name : names) {
            copies.append(mainFile(name));
            results.erase(name);
        }
        results.insert_or_assign(owner, readRecord<Value>(mainFile(owner), copies));
    }

    for (const auto& [id, result] : results) {
        if (const auto* record = std::get_if<Record<Value>>(&result))
            records.insert_or_assign(id, *record);
        else if (std::holds_alternative<Downloading>(result))
            ++contents.downloading;
        else if (std::holds_alternative<Unreadable>(result))
            ++contents.unreadable;
    }
}

template <typename Value>
LibraryFolder::ReadResult<Value> LibraryFolder::readRecord(const QString& url, const QStringList& copies) const
{
    namespace CloudDrive = CloudDriveKit::CloudDrive;
    namespace Conflicts = CloudDriveKit::Conflicts;
    auto& coordinated = *m_coordinated;
    const auto readCoordinated = [&](const QString& path) -> std::optional<Record<Value>> {
        QByteArray bytes;
        try {
            bytes = coordinated.read(path, [](const QString& location) { return PosixFiles::readWholeFile(location); });
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return usable<Value>(bytes);
    };

    const Conflicts::Versions versions = Conflicts::versions(url, m_sync);
    std::optional<Record<Value>> main;
    switch (CloudDrive::status(url, CloudDrive::Download::start, m_sync)) {
    case ItemStatus::downloading:
        return Downloading {};
    case ItemStatus::current:
        main = readCoordinated(url);
        // A damaged or newer main file is left alone, and so is everything beside it: merging
        // the copies would overwrite a record we cannot judge.
        if (!main)
            return Unreadable {};
        break;
    case ItemStatus::missing:
        break;
    }

    std::optional<Record<Value>> best = main;
    const auto consider = [&](std::optional<Record<Value>> candidate) {
        if (!best || candidate->modified > best->modified)
            best = std::move(candidate);
    };
    Conflicts::Versions readVersions;
    for (const auto& version : versions) {
        // A version is the sync service's own copy: read directly, without coordination.
        std::optional<Record<Value>> record;
        try {
            record = usable<Value>(PosixFiles::readWholeFile(version->url()));
        } catch (const std::exception&) {
            // Left unresolved: the next read meets it again.
        }
        if (!record)
            continue;
        readVersions.push_back(version);
        consider(std::move(record));
    }
    QStringList readCopies;
    for (const QString& copy : copies) {
        if (CloudDrive::status(copy, CloudDrive::Download::start, m_sync) != ItemStatus::current)
            continue;
        auto record = readCoordinated(copy);
        if (!record)
            continue;
        readCopies.append(copy);
        consider(std::move(record));
    }
    if (!best)
        return Missing {};

    if (!readVersions.empty() || !readCopies.isEmpty()) {
        // A failed step leaves the rest for the next read, which meets the same versions and
        // copies again and repeats the merge.
        try {
            if (!main || main->modified != best->modified)
                coordinated.replace(url, LibraryCoding::encodeRecord(*best));
            Conflicts::resolve(readVersions, url, coordinated);
            for (const QString& copy : readCopies)
                coordinated.remove(copy);
        } catch (const std::exception&) {
        }
    }
    return *best;
}

template LibraryFolder::ReadResult<PhotoProject> LibraryFolder::readRecord(const QString&, const QStringList&) const;
template LibraryFolder::ReadResult<PhotoTemplate> LibraryFolder::readRecord(const QString&, const QStringList&) const;
template LibraryFolder::ReadResult<PhotoSettings> LibraryFolder::readRecord(const QString&, const QStringList&) const;

} // namespace corvia
