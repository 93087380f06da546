#pragma once

#include "JsonCoding.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace Platform {

// A table of an enumeration's cases, each with its text, in declaration order.
template <typename E, std::size_t N> using RawValueTable = std::array<std::pair<E, std::string_view>, N>;

// The text `table` gives `value`; empty when no row names it.
template <typename E, std::size_t N> QString lookupText(const RawValueTable<E, N>& table, E value)
{
    for (const auto& [item, text] : table)
        if (item == value)
            return QString::fromLatin1(text.data(), qsizetype(text.size()));
    return {};
}

// The case whose text in `table` is `text` (case-sensitive), or none.
template <typename E, std::size_t N> std::optional<E> lookupCase(const RawValueTable<E, N>& table, const QString& text)
{
    for (const auto& [item, itemText] : table)
        if (text == QLatin1String(itemText.data(), qsizetype(itemText.size())))
            return item;
    return std::nullopt;
}

// Enumerations whose cases are stored by a string raw value specialise RawValues with a table
// of every case in declaration order. That one table then gives the text form, parsing,
// iteration over all cases and JSON coding. The specialisation is written at global scope,
// whatever namespace the enumeration lives in:
//
//     template <>
//     struct Platform::RawValues<Module::Shape> {
//         static constexpr Platform::RawValueTable<Module::Shape, 2> table { { ... } };
//     };
//
// and a module that wants `toString(shape)` unqualified brings the functions below into its
// namespace with using-declarations.
template <typename E> struct RawValues;

template <typename E>
concept HasRawValues = requires
{
    RawValues<E>::table;
};

template <HasRawValues E> constexpr auto allCases()
{
    std::array<E, RawValues<E>::table.size()> cases {};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = RawValues<E>::table[i].first;
    return cases;
}

template <HasRawValues E> QString toString(E value)
{
    return lookupText(RawValues<E>::table, value);
}

// The case named by `raw`, or none when no case has that raw value (case-sensitive).
template <HasRawValues E> std::optional<E> fromString(const QString& raw)
{
    return lookupCase(RawValues<E>::table, raw);
}

} // namespace Platform

// JSON codes such an enumeration by its raw value, in whichever namespace it is declared; an
// unknown raw value is a DecodingError.
template <Platform::HasRawValues E> struct nlohmann::adl_serializer<E> {
    static void to_json(json& j, const E& value) { j = Platform::toString(value).toStdString(); }
    static void from_json(const json& j, E& value)
    {
        const QString raw = Platform::decodeString(j, "enumeration");
        const auto parsed = Platform::fromString<E>(raw);
        if (!parsed)
            throw Platform::DecodingError("Unable to decode: \"" + raw.toStdString() + "\" is not a known value");
        value = *parsed;
    }
};
