#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace SkerrowKit {

// The skerrow.v1 enumerations are open: a generated enumeration spans the whole int32 range,
// so a number that the schema does not list is held, compared and encoded as itself. These
// helpers give the enumeration-level operations that the generated code leaves implicit.
template <typename E>
concept ProtoEnumeration = google::protobuf::is_proto_enum<E>::value;

// Every int32 is accepted; an unlisted number becomes an unrecognised value with that number.
template <ProtoEnumeration E> constexpr E enumFromNumber(std::int32_t number)
{
    return static_cast<E>(number);
}

template <ProtoEnumeration E> constexpr std::int32_t enumNumber(E value)
{
    return static_cast<std::int32_t>(value);
}

// True when the schema names `value`; false for an unrecognised number.
template <ProtoEnumeration E> bool isRecognized(E value)
{
    return google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(enumNumber(value)) != nullptr;
}

// The named values in ascending number order.
template <ProtoEnumeration E> std::vector<E> namedValues()
{
    const auto* descriptor = google::protobuf::GetEnumDescriptor<E>();
    std::vector<E> values;
    for (int i = 0; i < descriptor->value_count(); ++i)
        values.push_back(enumFromNumber<E>(descriptor->value(i)->number()));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace SkerrowKit
