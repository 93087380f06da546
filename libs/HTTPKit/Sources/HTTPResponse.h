#pragma once

#include "HTTPFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace HTTPKit {

// The largest body, as it arrives and once decoded, that a client takes by default. Every
// answer of the services we talk to is far smaller; the limit keeps a broken or hostile server
// (or a small gzip body that inflates to gigabytes) from exhausting memory.
inline constexpr qsizetype defaultMaximumBodySize = 8 * 1024 * 1024;

// One answer as it came back: the status, the headers in arrival order and the body with its
// content encoding undone.
struct HTTPResponse {
    int status = 0;
    QList<std::pair<QString, QString>> headers; // names lower-cased, names and values trimmed
    QString contentEncoding; // the first "content-encoding" value, lower-cased
    // Decoded from gzip when the answer says so; none when the encoding is neither gzip nor
    // identity, or the gzip data is broken or incomplete.
    std::optional<QByteArray> body;

    // The first value of the header `name` (lower case), or none.
    std::optional<QString> header(QStringView name) const;

    bool operator==(const HTTPResponse&) const = default;
};

using HTTPResult = std::variant<HTTPResponse, HTTPFailure>;

// Collects one answer from the pieces in which the connection delivers it: header lines
// (status lines included, each with or without its line break) and body chunks. A status line
// starts the answer afresh, so an interim answer (100 Continue) or a proxy's reply to CONNECT
// leaves nothing behind. The raw body is held to `maximumBodySize`; so is the decoded one.
class HTTPResponseReader {
public:
    explicit HTTPResponseReader(qsizetype maximumBodySize = defaultMaximumBodySize);

    void addHeaderLine(QByteArrayView line);
    // False, keeping nothing of `chunk`, once the raw body would pass the limit.
    bool addBody(QByteArrayView chunk);
    bool bodyTooLarge() const { return m_bodyTooLarge; }
    // The answer's status and headers so far, without a body.
    HTTPResponse head() const;

    // The answer with its body decoded, or a failure of reason `tooLarge`.
    HTTPResult finish() const;

private:
    qsizetype m_maximumBodySize;
    int m_status = 0;
    QList<std::pair<QString, QString>> m_headers;
    QByteArray m_body;
    bool m_bodyTooLarge = false;
};

// Reads a whole answer from its header block (one or more heads, lines ended by CRLF or LF)
// and its raw body, as HTTPResponseReader does; touches no network.
HTTPResult readHTTPResponse(
    QByteArrayView head, QByteArrayView body, qsizetype maximumBodySize = defaultMaximumBodySize);

// The failure for an answer whose body passes `maximumBodySize`.
HTTPFailure bodyTooLargeFailure(qsizetype maximumBodySize);

} // namespace HTTPKit
