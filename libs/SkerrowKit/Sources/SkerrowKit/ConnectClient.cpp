/*
 * Turns one unary Connect exchange into a ConnectResponse. unary builds the POST from the base and
 * the path with the protocol headers and hands it to the HTTP client. outcome separates exchanges
 * that failed from answers, and interpret reads an answer's headers, trailers, status and body.
 * Every error goes through failed, which folds headers and trailers into the error's metadata, so
 * that ConnectTransport::failure finds retry headers in either. decoded, in the header, uses
 * decodeFailure to report a body that does not decode without losing the headers and trailers.
 */
#include "ConnectClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace SkerrowKit {
namespace {

using HTTPKit::HTTPFailure;
using HTTPKit::HTTPResponse;

ConnectResponse<QByteArray> failed(ConnectCode code, std::optional<QString> message,
    std::optional<TransportError> transportError = std::nullopt, HeaderMap headers = {}, HeaderMap trailers = {})
{
    // Trailer values follow header values of the same name: a header retry-after 5 and a trailer
    // retry-after 7 give metadata retry-after [5, 7], and pushback reads only the first.
    HeaderMap metadata = headers;
    for (auto it = trailers.cbegin(); it != trailers.cend(); ++it)
        metadata[it.key()] += it.value();
    // The code goes both into the response and into its error, so the two always agree.
    return { code, std::move(headers), std::move(trailers),
        ConnectError { code, std::move(message), std::move(transportError), std::move(metadata) } };
}

// A request that could not be sent as given is the caller's fault and fails for good; every
// other failure of the exchange may pass with time.
ConnectResponse<QByteArray> failed(const HTTPFailure& failure)
{
    switch (failure.reason) {
    // No transport error is attached here, so ConnectTransport::failure treats invalid_argument as
    // permanent rather than retrying it.
    case HTTPFailure::Reason::invalidRequest:
        return failed(
            ConnectCode::invalidArgument, failure.error.description + QStringLiteral(", so the request was not sent"));
    case HTTPFailure::Reason::timedOut:
        // Timeouts and every other exchange failure keep the transport error, which makes them
        // retryable in ConnectTransport::failure.
        return failed(ConnectCode::deadlineExceeded, failure.error.description, failure.error);
    default:
        return failed(ConnectCode::unavailable, failure.error.description, failure.error);
    }
}

// The protocol's content type for binary messages, in any letter case and with any parameters.
bool isConnectContentType(const QString& contentType)
{
    // Only the part before the first ";" counts: "Application/Proto; x=1" matches, while
    // "application/protobuf" and "application/json" do not.
    return contentType.section(u';', 0, 0).trimmed().compare(u"application/proto", Qt::CaseInsensitive) == 0;
}

// Reads a response of the unary form: trailers arrive as "trailer-" headers, an error as a
// JSON body {"code", "message"} or, without one, as an HTTP status.
ConnectResponse<QByteArray> interpret(const HTTPResponse& exchange)
{
    HeaderMap headers;
    HeaderMap trailers;
    for (const auto& [name, value] : exchange.headers) {
        // "trailer-" is eight characters, so "trailer-skerrow-retry-after-ms" becomes the trailer
        // "skerrow-retry-after-ms"; the prefix match is case-sensitive.
        if (name.startsWith(u"trailer-"))
            trailers[name.mid(8)].append(value);
        else
            headers[name].append(value);
    }

    if (exchange.status == 200) {
        const QString contentType = headers.value(QStringLiteral("content-type")).value(0);
        if (!isConnectContentType(contentType))
            return failed(ConnectCode::unknown,
                QStringLiteral("the answer is not a Connect response (content type \"%1\")").arg(contentType),
                std::nullopt, headers, trailers);
        // No body means the HTTP layer could not read it in its content encoding, which the
        // message names.
        if (!exchange.body)
            return failed(ConnectCode::internal,
                QStringLiteral("unreadable response body (content encoding \"%1\")").arg(exchange.contentEncoding),
                std::nullopt, headers, trailers);
        return { ConnectCode::ok, headers, trailers, *exchange.body };
    }

    // The status gives the fallback code; a Connect error body naming a known code overrides it.
    ConnectCode code = connectCodeForHttpStatus(exchange.status);
    std::optional<QString> message;
    if (exchange.body) {
        // A body that is not a JSON object yields an empty object, so the code stays the status
        // code and there is no message.
        const QJsonObject error = QJsonDocument::fromJson(*exchange.body).object();
        const auto named = connectCodeFromName(error.value(u"code").toString());
        // A body naming "ok" is ignored, so a failed status never reads as success.
        if (named && *named != ConnectCode::ok)
            code = *named;
        if (error.value(u"message").isString())
            message = error.value(u"message").toString();
    }
    return failed(code, message, std::nullopt, headers, trailers);
}

} // namespace

ConnectClient::ConnectClient(const QUrl& baseUrl, ConnectClientOptions options)
    : m_http(std::move(options))
{
    // Trailing slashes go so that unary's join produces exactly one slash between base and path.
    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    while (base.endsWith(u'/'))
        base.chop(1);
    m_base = base;
}

ConnectResponse<QByteArray> ConnectClient::unary(
    const QString& path, const QByteArray& body, const HeaderMap& headers) const
{
    // One leading slash of the path is dropped, so "/svc/M" and "svc/M" give the same address.
    HTTPKit::HTTPRequest request { m_base + u'/' + (path.startsWith(u'/') ? path.mid(1) : path), body, headers };
    // These four are set after the caller's headers are copied, so they replace any caller values
    // under the same names.
    request.headers[QStringLiteral("content-type")] = { QStringLiteral("application/proto") };
    request.headers[QStringLiteral("connect-protocol-version")] = { QStringLiteral("1") };
    // The timeout is announced in whole milliseconds, for example 10000 for ten seconds.
    request.headers[QStringLiteral("connect-timeout-ms")] = { QString::number(timeout().count()) };
    request.headers[QStringLiteral("accept-encoding")] = { QStringLiteral("gzip") };
    return outcome(m_http.send(request));
}

ConnectResponse<QByteArray> ConnectClient::outcome(const HTTPKit::HTTPResult& exchange)
{
    if (const HTTPFailure* failure = std::get_if<HTTPFailure>(&exchange))
        return failed(*failure);
    return interpret(std::get<HTTPResponse>(exchange));
}

ConnectResponse<QByteArray> ConnectClient::decodeFailure(ConnectResponse<QByteArray> raw, const std::string& typeName)
{
    // The code is internal, and the raw response's headers and trailers are kept in the result and
    // its metadata.
    return failed(ConnectCode::internal,
        QStringLiteral("Unable to decode %1: the response body is malformed").arg(QString::fromStdString(typeName)),
        std::nullopt, std::move(raw.headers), std::move(raw.trailers));
}

} // namespace SkerrowKit
