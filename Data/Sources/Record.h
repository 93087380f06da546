#pragma once

#include "JsonCoding.h"

#include <QByteArray>
#include <QDateTime>

#include <nlohmann/json.hpp>

namespace corvia {

// Why a record file that is there cannot be used: its bytes are damaged (not JSON, a key
// missing, a value its type rejects), or it was written by a newer version in a format this one
// does not know, which must be neither read nor written over.
enum class RecordProblem { damaged, newerFormat };

// The versioned wrapper around every record file of the library: the format it was written
// in, when it was written (the newer record wins when syncing left several), and the value.
template <typename Value> struct Record {
    // The format writers write; a reader refuses any later one as coming from a newer version.
    static constexpr qint64 currentFormat = 1;

    qint64 format = currentFormat;
    QDateTime modified;
    Value value {};

    // A record of a format this version can read: the current one or an earlier one.
    bool isReadable() const { return format <= currentFormat; }

    bool operator==(const Record&) const = default;
};

template <typename Value> void to_json(nlohmann::json& json, const Record<Value>& record)
{
    json = nlohmann::json::object();
    json["format"] = record.format;
    json["modified"] = Platform::referenceSeconds(record.modified);
    json["value"] = record.value;
}

// The format is not judged here; readers do that after decoding. Keys besides the three are
// ignored.
template <typename Value> void from_json(const nlohmann::json& json, Record<Value>& record)
{
    record.format = Platform::decodeInteger(Platform::requireKey(json, "format"), "format");
    record.modified = Platform::decodeDate(Platform::requireKey(json, "modified"), "modified");
    record.value = Platform::requireKey(json, "value").template get<Value>();
}

} // namespace corvia
