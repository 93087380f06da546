// Decodes arbitrary bytes as one of the schema's messages (chosen by the first byte) and checks
// that what decodes survives encoding and decoding again unchanged.
#include "IngestMessages.h"
#include "QuietProtobuf.h"

#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace SkerrowKit;

namespace {

void collect(const google::protobuf::Descriptor* type, std::vector<const google::protobuf::Descriptor*>& types)
{
    types.push_back(type);
    for (int i = 0; i < type->nested_type_count(); ++i)
        collect(type->nested_type(i), types);
}

// Every message type of the skerrow.v1 files, nested ones included.
const std::vector<const google::protobuf::Descriptor*>& messageTypes()
{
    static const auto types = [] {
        // Naming one type of each file makes sure the generated descriptors are registered.
        const google::protobuf::FileDescriptor* files[] = { skerrow::v1::Client::descriptor()->file(),
            skerrow::v1::GetConfigResponse::descriptor()->file(), skerrow::v1::ReportCrashRequest::descriptor()->file(),
            skerrow::v1::TrackRequest::descriptor()->file(), skerrow::v1::StartFeedbackRequest::descriptor()->file() };
        std::vector<const google::protobuf::Descriptor*> types;
        for (const auto* file : files)
            for (int i = 0; i < file->message_type_count(); ++i)
                collect(file->message_type(i), types);
        return types;
    }();
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto& types = messageTypes();
    const google::protobuf::Message* prototype
        = google::protobuf::MessageFactory::generated_factory()->GetPrototype(types[data[0] % types.size()]);
    const std::unique_ptr<google::protobuf::Message> first(prototype->New());
    const std::unique_ptr<google::protobuf::Message> second(prototype->New());
    try {
        decodeMessageInto(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), *first);
    } catch (const MessageDecodingError&) {
        if (first->ByteSizeLong() != 0)
            std::abort(); // a failed decoding leaves the default message
        return 0;
    }
    const QByteArray encoded = encodeMessage(*first);
    decodeMessageInto(encoded, *second); // what we encode always decodes
    if (encodeMessage(*second) != encoded || messageHash(*first) != messageHash(*second))
        std::abort();
    // Equal unless the message holds a NaN, which is never equal to itself.
    if (messagesEqual(*first, *first) && !messagesEqual(*first, *second))
        std::abort();
    return 0;
}
