#pragma once

#include "JsonCoding.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <optional>

namespace corvia {

// The earliest date the record format knows: 0001-01-01 in the calendar the records were first
// written with, 63,114,076,800 seconds before the reference date. Records without a creation
// date decode to it, and PhotoLibrary::ordered() treats it as "undated".
QDateTime distantPast();

// Reads `key` of `object` as T when it is present and not null, else none.
template <typename T>
std::optional<T> decodeOptional(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        throw Platform::DecodingError(std::string("Unable to decode ") + key + ": expected an object, found "
                                      + Platform::describeJsonType(object));
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->template get<T>();
}

// Reads `key` of `object` as T when it is present and not null, else returns `fallback`. A
// present value of the wrong type still throws: only absence falls back.
template <typename T>
T decodeOr(const nlohmann::json& object, const char* key, T fallback)
{
    auto value = decodeOptional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// Reads the required member `key` of `object` as T.
template <typename T>
T decodeRequired(const nlohmann::json& object, const char* key)
{
    return Platform::requireKey(object, key).template get<T>();
}

} // namespace corvia
