#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <google/protobuf/message.h>

#include <concepts>
#include <stdexcept>
#include <string>

namespace SkerrowKit {

// Any generated message type.
template <typename M>
concept IngestMessage = std::derived_from<M, google::protobuf::Message>;

// Bytes that do not form a valid message of the expected type: a truncated field, a bad
// wire type, invalid UTF-8 in a string field and the like.
class MessageDecodingError : public std::runtime_error {
public:
    explicit MessageDecodingError(const std::string& typeName);
};

// The standard binary encoding: known fields in ascending number order, then the unknown
// fields kept from decoding, in arrival order. Encoding cannot fail for proto3 messages.
QByteArray encodeMessage(const google::protobuf::Message& message);

// Decodes `bytes` into `message`, replacing its content. On failure `message` is left as the
// default message, never half-filled, and MessageDecodingError is thrown.
void decodeMessageInto(QByteArrayView bytes, google::protobuf::Message& message);

// Decodes `bytes` as an M. Zero bytes decode to the default message.
template <IngestMessage M> M decodeMessage(QByteArrayView bytes)
{
    M message;
    decodeMessageInto(bytes, message);
    return message;
}

} // namespace SkerrowKit
