// Reads arbitrary bytes as the HTTP answer to a diagnostics call (header block up to the first
// empty line, then the raw body) and takes it all the way through: the Connect reading of
// status, headers and error body, the decoding of the two richest responses, the transport's
// classification with its push-back headers, and the remote configuration.
#include "ConnectClient.h"
#include "ConnectTransport.h"
#include "IngestMessages.h"
#include "QuietProtobuf.h"
#include "RemoteConfig.h"

#include <cstdint>
#include <cstdlib>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

template <typename Response> void check(const ConnectResponse<Response>& response)
{
    // A call succeeds exactly when it carries a message, and its code says the same.
    if ((response.code == ConnectCode::ok) != (response.message() != nullptr))
        std::abort();
    if (const ConnectError* error = response.error()) {
        if (error->code != response.code || error->code == ConnectCode::ok)
            std::abort();
        (void)ConnectTransport::failure(*error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype headEnd = input.indexOf("\r\n\r\n");
    const QByteArrayView head = headEnd < 0 ? input : input.first(headEnd + 4);
    const QByteArrayView body = headEnd < 0 ? QByteArrayView() : input.sliced(headEnd + 4);

    const ConnectResponse<QByteArray> raw = ConnectClient::outcome(HTTPKit::readHTTPResponse(head, body, 64 * 1024));
    check(raw);
    check(ConnectClient::decoded<v1::TrackResponse>(raw));
    const auto config = ConnectClient::decoded<v1::GetConfigResponse>(raw);
    check(config);
    if (const auto* message = config.message())
        (void)RemoteConfig(*message, std::nullopt).killSwitchApplies(QStringLiteral("1.0"));
    return 0;
}
