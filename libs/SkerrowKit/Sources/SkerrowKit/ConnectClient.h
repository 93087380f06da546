#pragma once

#include "ConnectCode.h"
#include "HTTPClient.h"
#include "MessageCoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>

namespace SkerrowKit {

using HTTPKit::HeaderMap;
using HTTPKit::TransportError;

// The error of a call: the Connect code, the server's message when it sent one, the failure of
// the exchange when there was one, and the response's headers and trailers together.
struct ConnectError {
    ConnectCode code = ConnectCode::unknown;
    std::optional<QString> message;
    std::optional<TransportError> transportError;
    HeaderMap metadata;
};

// The outcome of one unary call: the status code (ok on success), the response headers and
// trailers, and either the response or the error.
template <typename Body> struct ConnectResponse {
    ConnectCode code = ConnectCode::ok;
    HeaderMap headers;
    HeaderMap trailers;
    std::variant<Body, ConnectError> result;

    const Body* message() const { return std::get_if<Body>(&result); }
    const ConnectError* error() const { return std::get_if<ConnectError>(&result); }
};

// What a client may reach, how long a call may take and how large an answer may be.
using ConnectClientOptions = HTTPKit::HTTPClientOptions;

// A unary client of the Connect protocol over HTTPKit's client: each call POSTs one binary
// protobuf body to "<base>/<path>", announces the timeout as "connect-timeout-ms", sends the
// body uncompressed, accepts gzip, follows redirects through the guard, and turns every failure
// into a ConnectError; nothing throws. A 200 answer counts only when its content type is the
// protocol's ("application/proto"); any other is an error of code unknown, since a proxy or a
// captive portal answering in the service's place must not pass for a delivery. A header that
// cannot be sent safely fails the call with invalid_argument before anything is sent; an answer
// past the size limit fails it with unavailable. Calls block the calling thread for at most the
// timeout and may run from several threads at once; nothing is kept between calls (no cookies,
// cache or credentials).
class ConnectClient {
public:
    // `baseUrl` is used as text with every "/" removed from both ends.
    ConnectClient(const QUrl& baseUrl, ConnectClientOptions options);

    const QString& baseUrl() const { return m_base; }
    std::chrono::milliseconds timeout() const { return m_http.options().timeout; }

    // `path` is the method's path, such as "/skerrow.v1.IngestService/Track".
    ConnectResponse<QByteArray> unary(const QString& path, const QByteArray& body, const HeaderMap& headers) const;

    // The same call with a message in and a decoded message out; a response body that does not
    // decode is an internal error.
    template <IngestMessage Response>
    ConnectResponse<Response> unary(
        const QString& path, const google::protobuf::Message& request, const HeaderMap& headers) const;

    // What a call makes of the outcome of its HTTP exchange, and of the raw response once decoded
    // as a message. Both are pure functions, so that answers can be tried without a server.
    static ConnectResponse<QByteArray> outcome(const HTTPKit::HTTPResult& exchange);
    template <IngestMessage Response> static ConnectResponse<Response> decoded(ConnectResponse<QByteArray> raw);

private:
    static ConnectResponse<QByteArray> decodeFailure(ConnectResponse<QByteArray> raw, const std::string& typeName);

    QString m_base;
    HTTPKit::HTTPClient m_http;
};

template <IngestMessage Response>
ConnectResponse<Response> ConnectClient::unary(
    const QString& path, const google::protobuf::Message& request, const HeaderMap& headers) const
{
    return decoded<Response>(unary(path, encodeMessage(request), headers));
}

template <IngestMessage Response> ConnectResponse<Response> ConnectClient::decoded(ConnectResponse<QByteArray> raw)
{
    ConnectResponse<Response> response { raw.code, raw.headers, raw.trailers, ConnectError {} };
    if (const ConnectError* error = raw.error()) {
        response.result = *error;
        return response;
    }
    try {
        response.result = decodeMessage<Response>(*raw.message());
    } catch (const MessageDecodingError&) {
        raw = decodeFailure(std::move(raw), Response::descriptor()->full_name());
        response.code = raw.code;
        response.result = *raw.error();
    }
    return response;
}

} // namespace SkerrowKit
