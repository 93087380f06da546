#include "MessageCoding.h"

#include <limits>

namespace SkerrowKit {

MessageDecodingError::MessageDecodingError(const std::string& typeName)
    : std::runtime_error("Unable to decode " + typeName + ": the data is malformed or truncated")
{
}

QByteArray encodeMessage(const google::protobuf::Message& message)
{
    std::string bytes;
    message.SerializeToString(&bytes);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

void decodeMessageInto(QByteArrayView bytes, google::protobuf::Message& message)
{
    // ParseFromArray clears the message first, so a successful parse never mixes old and
    // new content; a failed one may leave a partial result, which is cleared again here.
    const bool fits = bytes.size() <= std::numeric_limits<int>::max();
    if (!fits || !message.ParseFromArray(bytes.data(), int(bytes.size()))) {
        message.Clear();
        throw MessageDecodingError(message.GetDescriptor()->full_name());
    }
}

} // namespace SkerrowKit
