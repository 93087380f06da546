#pragma once

#include "JsonCoding.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace corvia {

// Enumerations whose cases are stored by a string raw value specialise RawValues with a table
// of every case in declaration order. That one table then gives the text form, parsing,
// iteration over all cases and JSON coding.
template <typename E>
struct RawValues;

template <typename E>
concept HasRawValues = requires { RawValues<E>::table; };

template <HasRawValues E>
constexpr auto allCases()
{
    std::array<E, RawValues<E>::table.size()> cases {};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = RawValues<E>::table[i].first;
    return cases;
}

template <HasRawValues E>
QString toString(E value)
{
    for (const auto& [item, raw] : RawValues<E>::table)
        if (item == value)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    return {};
}

// The case named by `raw`, or none when no case has that raw value (case-sensitive).
template <HasRawValues E>
std::optional<E> fromString(const QString& raw)
{
    for (const auto& [item, text] : RawValues<E>::table)
        if (raw == QLatin1String(text.data(), qsizetype(text.size())))
            return item;
    return std::nullopt;
}

template <HasRawValues E>
void to_json(nlohmann::json& json, const E& value)
{
    json = toString(value).toStdString();
}

template <HasRawValues E>
void from_json(const nlohmann::json& json, E& value)
{
    const QString raw = Platform::decodeString(json, "enumeration");
    const auto parsed = fromString<E>(raw);
    if (!parsed)
        throw Platform::DecodingError("Unable to decode: \"" + raw.toStdString() + "\" is not a known value");
    value = *parsed;
}

} // namespace corvia
