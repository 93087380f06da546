#pragma once

#include "ConnectCode.h"
#include "MessageCoding.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace SkerrowKit {

// Header name to its values. Response headers and trailers always have lower-case names.
using HeaderMap = QMap<QString, QStringList>;

// A failure of the HTTP exchange itself (no connection, time-out, a refused request), as
// opposed to an error status that a server sent.
struct TransportError {
    QString domain;
    int code = 0;
    QString description;

    bool operator==(const TransportError&) const = default;
};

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
template <typename Body>
struct ConnectResponse {
    ConnectCode code = ConnectCode::ok;
    HeaderMap headers;
    HeaderMap trailers;
    std::variant<Body, ConnectError> result;

    const Body* message() const { return std::get_if<Body>(&result); }
    const ConnectError* error() const { return std::get_if<ConnectError>(&result); }
};

// What a client may reach. The guard sees every URL before any connection is made, the first
// one and each redirect target; an answer of an error refuses that request with it.
struct ConnectClientOptions {
    std::chrono::milliseconds timeout {15000};
    std::function<std::optional<TransportError>(const QUrl&)> requestGuard;
    bool useProxies = true;
};

// A unary client of the Connect protocol over HTTP: each call POSTs one binary protobuf body
// to "<base>/<path>", announces the timeout as "connect-timeout-ms", sends the body
// uncompressed, accepts gzip and decodes it, follows redirects through the guard, and turns
// every failure into a ConnectError; nothing throws. Calls block the calling thread for at most
// the timeout and may run from several threads at once; nothing is kept between calls (no
// cookies, cache or credentials).
class ConnectClient {
public:
    // `baseUrl` is used as text with every "/" removed from both ends.
    ConnectClient(const QUrl& baseUrl, ConnectClientOptions options);

    const QString& baseUrl() const { return m_base; }
    std::chrono::milliseconds timeout() const { return m_options.timeout; }

    // `path` is the method's path, such as "/skerrow.v1.IngestService/Track".
    ConnectResponse<QByteArray> unary(const QString& path, const QByteArray& body, const HeaderMap& headers) const;

    // The same call with a message in and a decoded message out; a response body that does not
    // decode is an internal error.
    template <IngestMessage Response>
    ConnectResponse<Response> unary(const QString& path, const google::protobuf::Message& request,
        const HeaderMap& headers) const;

private:
    static ConnectResponse<QByteArray> decodeFailure(ConnectResponse<QByteArray> raw, const std::string& typeName);

    QString m_base;
    ConnectClientOptions m_options;
};

template <IngestMessage Response>
ConnectResponse<Response> ConnectClient::unary(const QString& path, const google::protobuf::Message& request,
    const HeaderMap& headers) const
{
    ConnectResponse<QByteArray> raw = unary(path, encodeMessage(request), headers);
    ConnectResponse<Response> response {raw.code, raw.headers, raw.trailers, ConnectError {}};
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
