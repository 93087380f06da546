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

QByteArray encode(const nlohmann::json& json);
// Throws nlohmann::json::parse_error for bytes that are not one JSON value.
nlohmann::json decode(const QByteArray& bytes);

// The bytes of a record file. Throws Platform::EncodingError when the value holds a
// non-finite number.
template <typename Value>
QByteArray encodeRecord(const Record<Value>& record)
{
    return encode(nlohmann::json(record));
}

// A record of the expected value type. Throws on malformed JSON, a missing key, a type
// mismatch or whatever the value's own decoding rejects; the format is not judged here.
template <typename Value>
Record<Value> decodeRecord(const QByteArray& bytes)
{
    return decode(bytes).template get<Record<Value>>();
}

} // namespace LibraryCoding

} // namespace corvia
