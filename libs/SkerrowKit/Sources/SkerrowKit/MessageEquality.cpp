/*
 * Compares and hashes protobuf messages through reflection, so any generated message type works.
 * messagesEqual walks every declared field, comparing repeated fields element by element and
 * presence-tracked fields by presence and then value, and finally compares the serialized unknown
 * fields. messageHash feeds the type name, the fields that are set (by number), and the unknown
 * bytes into a 64-bit FNV-1a state. The hash is arranged so that messages messagesEqual calls
 * equal hash alike, which is why -0.0 is hashed as 0.0 and an implicit-presence zero double is
 * left out.
 */
#include "MessageEquality.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace SkerrowKit {
namespace {

std::string unknownBytes(const Message& message)
{
    std::string bytes;
    // Unknown fields are compared as bytes, so the same unknown fields in a different order make
    // two messages unequal.
    message.GetReflection()->GetUnknownFields(message).SerializeToString(&bytes);
    return bytes;
}

// Calls `visit` with the typed value of a singular field (index -1) or of one element of a
// repeated field; a message value is passed as const Message&.
template <typename Visit>
decltype(auto) withValue(const Message& m, const FieldDescriptor* field, int index, Visit&& visit)
{
    const Reflection* r = m.GetReflection();
    // An index of -1 marks a singular field; any other index selects one element of a repeated
    // field.
    const bool repeated = index >= 0;
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return visit(repeated ? r->GetRepeatedInt32(m, field, index) : r->GetInt32(m, field));
    case FieldDescriptor::CPPTYPE_INT64:
        return visit(repeated ? r->GetRepeatedInt64(m, field, index) : r->GetInt64(m, field));
    case FieldDescriptor::CPPTYPE_UINT32:
        return visit(repeated ? r->GetRepeatedUInt32(m, field, index) : r->GetUInt32(m, field));
    case FieldDescriptor::CPPTYPE_UINT64:
        return visit(repeated ? r->GetRepeatedUInt64(m, field, index) : r->GetUInt64(m, field));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return visit(repeated ? r->GetRepeatedDouble(m, field, index) : r->GetDouble(m, field));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return visit(repeated ? r->GetRepeatedFloat(m, field, index) : r->GetFloat(m, field));
    case FieldDescriptor::CPPTYPE_BOOL:
        return visit(repeated ? r->GetRepeatedBool(m, field, index) : r->GetBool(m, field));
    case FieldDescriptor::CPPTYPE_ENUM:
        // Enums are read as raw numbers, so values outside the declared enum still compare and
        // hash by number.
        return visit(repeated ? r->GetRepeatedEnumValue(m, field, index) : r->GetEnumValue(m, field));
    case FieldDescriptor::CPPTYPE_STRING:
        return visit(repeated ? r->GetRepeatedString(m, field, index) : r->GetString(m, field));
    case FieldDescriptor::CPPTYPE_MESSAGE:
        break;
    }
    // Message values are read after the switch, so every path returns through visit.
    const Message& value = repeated ? r->GetRepeatedMessage(m, field, index) : r->GetMessage(m, field);
    return visit(value);
}

bool valuesEqual(const Message& a, const Message& b, const FieldDescriptor* field, int index)
{
    return withValue(a, field, index, [&](const auto& va) {
        return withValue(b, field, index, [&](const auto& vb) {
            using A = std::decay_t<decltype(va)>;
            using B = std::decay_t<decltype(vb)>;
            // The mismatch branch only lets the generic lambda compile for every pairing of types.
            if constexpr (!std::is_same_v<A, B>)
                return false; // cannot happen: both sides share the field's type
            else if constexpr (std::is_same_v<A, Message>)
                return messagesEqual(va, vb);
            else
                return va == vb; // doubles compare numerically: NaN unequal, -0.0 == 0.0
        });
    });
}

// FNV-1a over a stream of values; enough spread for hash tables of messages.
class Hasher {
public:
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // xor then multiply by the 64-bit FNV prime; unsigned overflow wraps modulo 2^64.
            m_state ^= p[i];
            m_state *= 1099511628211ULL;
        }
    }
    // This hashes the value's raw bytes, so the result depends on the platform's byte order and
    // type widths.
    template <typename T> void value(T v) { bytes(&v, sizeof v); }
    void text(const std::string& s)
    {
        // The length prefix keeps "ab","c" and "a","bc" from feeding the same bytes.
        value(std::uint64_t(s.size()));
        bytes(s.data(), s.size());
    }
    std::size_t result() const { return std::size_t(m_state); }

private:
    // The standard 64-bit FNV offset basis.
    std::uint64_t m_state = 14695981039346656037ULL;
};

void hashMessage(Hasher& hasher, const Message& message);

// A zero double is fed as +0.0 so that 0.0 and -0.0, which compare equal, hash alike.
double hashableDouble(double v)
{
    // -0.0 == 0.0 holds, so both come out as +0.0; NaN passes through unchanged.
    return v == 0.0 ? 0.0 : v;
}

void hashValue(Hasher& hasher, const Message& m, const FieldDescriptor* field, int index)
{
    withValue(m, field, index, [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Message>)
            hashMessage(hasher, v);
        else if constexpr (std::is_same_v<T, std::string>)
            hasher.text(v);
        else if constexpr (std::is_floating_point_v<T>)
            hasher.value(T(hashableDouble(v)));
        else
            hasher.value(v);
    });
}

void hashMessage(Hasher& hasher, const Message& message)
{
    const Reflection* r = message.GetReflection();
    // ListFields gives exactly the fields that the encoder writes, in number order.
    std::vector<const FieldDescriptor*> fields;
    r->ListFields(message, &fields);
    // A written -0.0 equals the unwritten 0.0, so an implicit-presence zero double is left out.
    std::erase_if(fields, [&](const FieldDescriptor* field) {
        // A plain proto3 double holding -0.0 is listed because its bits are non-zero, yet
        // messagesEqual finds it equal to an unset field, so it must not change the hash.
        return field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE && !field->is_repeated() && !field->has_presence()
            && r->GetDouble(message, field) == 0.0;
    });
    // The field count goes first, so a message with fewer fields cannot run into the next value's
    // bytes.
    hasher.value(std::uint32_t(fields.size()));
    for (const FieldDescriptor* field : fields) {
        // The field number is fed first, so equal values in different fields still hash
        // differently.
        hasher.value(field->number());
        if (field->is_repeated()) {
            const int count = r->FieldSize(message, field);
            // The element count sets the boundary between this repeated field and the next field
            // number.
            hasher.value(count);
            for (int i = 0; i < count; ++i)
                hashValue(hasher, message, field, i);
        } else {
            hashValue(hasher, message, field, -1);
        }
    }
    // Unknown bytes come last, matching the last test in messagesEqual.
    hasher.text(unknownBytes(message));
}

} // namespace

bool messagesEqual(const Message& a, const Message& b)
{
    const auto* descriptor = a.GetDescriptor();
    // Messages of different types are never equal; this also keeps the reflection below on one
    // descriptor.
    if (descriptor != b.GetDescriptor())
        return false;
    const Reflection* ra = a.GetReflection();
    const Reflection* rb = b.GetReflection();
    // Every declared field is checked, set or not, so an unset implicit-presence scalar compares
    // as its default, e.g. an absent int and a written 0 are equal.
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        if (field->is_repeated()) {
            const int count = ra->FieldSize(a, field);
            if (count != rb->FieldSize(b, field))
                return false;
            for (int k = 0; k < count; ++k)
                if (!valuesEqual(a, b, field, k))
                    return false;
            continue;
        }
        // Only presence-tracked fields compare presence; for the others the value comparison below
        // decides.
        if (field->has_presence()) {
            // Message fields and oneof members: presence first, then content.
            const bool has = ra->HasField(a, field);
            if (has != rb->HasField(b, field))
                return false;
            if (!has)
                continue;
        }
        if (!valuesEqual(a, b, field, -1))
            return false;
    }
    // After all fields match, the unknown fields must match byte for byte too.
    return unknownBytes(a) == unknownBytes(b);
}

std::size_t messageHash(const Message& message)
{
    Hasher hasher;
    // The type name seeds the hash, so two types with identical field content still hash apart.
    hasher.text(message.GetDescriptor()->full_name());
    hashMessage(hasher, message);
    return hasher.result();
}

} // namespace SkerrowKit
