#include "LibraryFolder.h"

#include "LibraryCoding.h"
#include "ParallelWork.h"

#include "CloudDrive.h"
#include "Conflicts.h"
#include "FileError.h"
#include "PosixFiles.h"
#include "UuidText.h"

#include <QFile>
#include <QSet>

#include <exception>
#include <vector>

namespace corvia {

using CloudDriveKit::CloudDrive::ItemStatus;
namespace PosixFiles = CloudDriveKit::PosixFiles;

namespace {

// A record that this version can use, or why it cannot: the bytes may be damaged, miss a key or
// carry a value the type rejects, or come from a newer format.
template <typename Value> using Decoded = std::variant<Record<Value>, RecordProblem>;

// Whether `json` says it is a record of a format newer than ours. Asked before the value is
// decoded: a newer version may have changed the value too, and its file must still not count
// as damaged.
bool isNewerFormat(const nlohmann::json& json, qint64 currentFormat)
{
    if (!json.is_object())
        return false;
    const auto format = json.find("format");
    // Positive integers read as unsigned; a negative or fractional format is damage.
    return format != json.end() && format->is_number_unsigned() && format->get<quint64>() > quint64(currentFormat);
}

template <typename Value> Decoded<Value> decoded(const QByteArray& bytes)
{
    try {
        const nlohmann::json json = LibraryCoding::decode(bytes);
        if (isNewerFormat(json, Record<Value>::currentFormat))
            return RecordProblem::newerFormat;
        auto record = json.get<Record<Value>>();
        if (record.isReadable())
            return record;
    } catch (const std::exception&) {
    }
    return RecordProblem::damaged;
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
    const auto settings = readRecord<PhotoSettings>(m_layout.settings(), m_layout.settingsConflictCopies());
    if (const auto* record = std::get_if<Record<PhotoSettings>>(&settings))
        contents.settings = *record;
    else if (std::holds_alternative<Downloading>(settings))
        ++contents.downloading;
    else if (const auto* unreadable = std::get_if<Unreadable>(&settings)) {
        ++contents.unreadable;
        contents.settingsProblem = unreadable->problem;
    }
    return contents;
}

template <typename Value>
void LibraryFolder::load(
    const QString& folder, std::map<QUuid, Record<Value>>& records, LibraryContents& contents) const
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
    // Each record is read on its own: its main file, copies and versions are its alone, so the
    // records may be read, and merged, side by side.
    const std::vector<QUuid> order(ids.begin(), ids.end());
    std::vector<std::optional<ReadResult<Value>>> read(order.size());
    ParallelWork::forEachIndex(order.size(),
        [&](std::size_t index) { read[index] = readRecord<Value>(mainFile(order[index]), copiesOf(order[index])); });
    std::map<QUuid, ReadResult<Value>> results;
    for (std::size_t index = 0; index < order.size(); ++index)
        results.emplace(order[index], std::move(*read[index]));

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
    // A file that cannot be read at all, or is too large to be a record, counts as damaged.
    const auto readCoordinated = [&](const QString& path) -> Decoded<Value> {
        QByteArray bytes;
        try {
            bytes = coordinated.read(path, [](const QString& location) {
                return PosixFiles::readWholeFile(location, LibraryCoding::maximumRecordSize);
            });
        } catch (const std::exception&) {
            return RecordProblem::damaged;
        }
        return decoded<Value>(bytes);
    };

    const Conflicts::Versions versions = Conflicts::versions(url, m_sync);
    std::optional<Record<Value>> main;
    switch (CloudDrive::status(url, CloudDrive::Download::start, m_sync)) {
    case ItemStatus::downloading:
        return Downloading {};
    case ItemStatus::current: {
        auto result = readCoordinated(url);
        // A damaged or newer main file is left alone, and so is everything beside it: merging
        // the copies would overwrite a record we cannot judge.
        if (const auto* problem = std::get_if<RecordProblem>(&result))
            return Unreadable { *problem };
        main = std::get<Record<Value>>(std::move(result));
        break;
    }
    case ItemStatus::missing:
        break;
    }

    std::optional<Record<Value>> best = main;
    const auto consider = [&](Record<Value>&& candidate) {
        if (!best || candidate.modified > best->modified)
            best = std::move(candidate);
    };
    Conflicts::Versions readVersions;
    for (const auto& version : versions) {
        // A version is the sync service's own copy: read directly, without coordination.
        Decoded<Value> result = RecordProblem::damaged;
        try {
            result = decoded<Value>(PosixFiles::readWholeFile(version->url(), LibraryCoding::maximumRecordSize));
        } catch (const std::exception&) {
            // Left unresolved: the next read meets it again.
        }
        if (auto* record = std::get_if<Record<Value>>(&result)) {
            readVersions.push_back(version);
            consider(std::move(*record));
        }
    }
    QStringList readCopies;
    for (const QString& copy : copies) {
        if (CloudDrive::status(copy, CloudDrive::Download::start, m_sync) != ItemStatus::current)
            continue;
        auto result = readCoordinated(copy);
        if (auto* record = std::get_if<Record<Value>>(&result)) {
            readCopies.append(copy);
            consider(std::move(*record));
        }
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
