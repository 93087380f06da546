#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>

namespace SkerrowKit {

// The value of one event attribute. The cases, in order, match the value choice of the wire
// attribute: string_value, int_value, double_value, bool_value, bytes_value.
//
// Two values are equal when they hold the same case with equal payloads; doubles compare as
// numbers, so 0.0 equals -0.0 and NaN equals nothing. The hash combines the case's position
// with the payload and hashes both zeros alike, so equal values always hash equally.
//
// Like a literal, a value is made implicitly from a text, an integer, a double, a bool or
// bytes. Integers must fit in 64 signed bits: a quint64 has to be converted by the caller, so
// a large unsigned count is never silently turned negative.
struct AttributeValue {
    using Value = std::variant<QString, std::int64_t, double, bool, QByteArray>;

    Value value;

    AttributeValue(QString text)
        : value(std::move(text))
    {
    }
    AttributeValue(const char* text)
        : value(QString::fromUtf8(text))
    {
    }
    template <std::integral I>
    requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t)))
        AttributeValue(I number)
        : value(std::int64_t(number))
    {
    }
    AttributeValue(double number)
        : value(number)
    {
    }
    AttributeValue(bool flag)
        : value(flag)
    {
    }
    AttributeValue(QByteArray bytes)
        : value(std::move(bytes))
    {
    }

    bool operator==(const AttributeValue&) const = default;

    // The estimated bytes the value holds, for the command channel's budget: the UTF-8 length
    // of a text, the size of bytes, 16 for a number or a bool.
    std::int64_t dataSize() const;

    std::size_t hash() const;

    // A hidden friend, found only for an AttributeValue argument: as a namespace function it
    // would capture every qHash call in this namespace through the implicit constructors.
    friend size_t qHash(const AttributeValue& value, size_t seed = 0) { return ::qHashMulti(seed, value.hash()); }
};

} // namespace SkerrowKit

template <> struct std::hash<SkerrowKit::AttributeValue> {
    std::size_t operator()(const SkerrowKit::AttributeValue& value) const { return value.hash(); }
};
