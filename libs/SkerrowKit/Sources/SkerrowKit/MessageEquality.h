#pragma once

#include "MessageCoding.h"

#include <google/protobuf/message.h>

#include <concepts>
#include <cstddef>
#include <functional>

namespace SkerrowKit {

// Value equality of two messages of the same type: scalars, strings and enumerations by value,
// doubles numerically (NaN never equal, 0.0 equal to -0.0), message fields by presence and then
// content, repeated fields element by element, a oneof by its chosen member and that member's
// value, and the kept unknown fields byte for byte. Messages of different types are unequal.
bool messagesEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);

// A hash over the fields in the order and under the presence rules by which the encoder writes
// them, followed by the unknown fields. A zero double hashes alike whatever its sign, so that
// messages that compare equal always hash equally even though the encoder writes -0.0 and
// skips 0.0.
std::size_t messageHash(const google::protobuf::Message& message);

} // namespace SkerrowKit

namespace skerrow::v1 {

// Found by argument-dependent lookup for every generated skerrow.v1 message.
template <SkerrowKit::IngestMessage M> bool operator==(const M& a, const M& b)
{
    return SkerrowKit::messagesEqual(a, b);
}

} // namespace skerrow::v1

template <SkerrowKit::IngestMessage M> struct std::hash<M> {
    std::size_t operator()(const M& message) const { return SkerrowKit::messageHash(message); }
};
