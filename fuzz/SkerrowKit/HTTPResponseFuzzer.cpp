// Reads arbitrary bytes as one HTTP answer: the header block up to the first empty line, the
// rest as the raw body, under a small size limit so that the limit is reached often.
#include "HTTPResponse.h"

#include <cstdint>
#include <cstdlib>

using namespace HTTPKit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qsizetype limit = 64 * 1024;
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype headEnd = input.indexOf("\r\n\r\n");
    const QByteArrayView head = headEnd < 0 ? input : input.first(headEnd + 4);
    const QByteArrayView body = headEnd < 0 ? QByteArrayView() : input.sliced(headEnd + 4);

    const HTTPResult result = readHTTPResponse(head, body, limit);
    if (const auto* failure = std::get_if<HTTPFailure>(&result)) {
        if (failure->reason != HTTPFailure::Reason::tooLarge)
            std::abort(); // reading an answer fails for its size only
        return 0;
    }
    const HTTPResponse& response = std::get<HTTPResponse>(result);
    if (response.status < 0 || response.status > 999)
        std::abort();
    if (response.body && response.body->size() > limit)
        std::abort();
    const bool plain = response.contentEncoding.isEmpty() || response.contentEncoding == u"identity";
    if (plain && response.body != body.toByteArray())
        std::abort(); // an unencoded body passes unchanged
    for (const auto& [name, value] : response.headers)
        if (name != name.toLower() || name.isEmpty())
            std::abort();
    return 0;
}
