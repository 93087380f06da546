#pragma once

#include "Record.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace corvia {

// The one JSON form of library files, shared by every reader and writer: compact, with the
// keys of every object at every depth in sorted order, UTF-8 without a byte-order mark and
// without a trailing newline. Dates are seconds since 2001-01-01 UTC; a non-finite number
// cannot be written.
namespace LibraryCoding {

// The largest record file a reader takes; a larger one is refused unread, like a damaged one.
// The largest real record (a photo with the longest name and caption in the widest characters,
// every asset and a full history of distinct edits) is about 231 KB, so this is ten times that,
// rounded up.
inline constexpr qint64 maximumRecordSize = 2'621'440;

// The deepest nesting of objects and arrays a reader takes. Records need six levels (record,
// photo, history, snapshot, recipe, point); the rest leaves a later version room to grow, so
// its files are still told apart as newer rather than damaged.
inline constexpr int maximumDepth = 32;

QByteArray encode(const nlohmann::json& json);
// Throws nlohmann::json::parse_error for bytes that are not one JSON value, and
// Platform::DecodingError, as soon as it is seen, for a value nested deeper than maximumDepth.
nlohmann::json decode(const QByteArray& bytes);

// The bytes of a record file. Throws Platform::EncodingError when the value holds a
// non-finite number.
template <typename Value> QByteArray encodeRecord(const Record<Value>& record)
{
    return encode(nlohmann::json(record));
}

// A record of the expected value type. Throws on malformed JSON, a missing key, a type
// mismatch or whatever the value's own decoding rejects; the format is not judged here.
template <typename Value> Record<Value> decodeRecord(const QByteArray& bytes)
{
    return decode(bytes).template get<Record<Value>>();
}

} // namespace LibraryCoding

} // namespace corvia
