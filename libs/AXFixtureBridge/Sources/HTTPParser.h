#pragma once

#include "BridgeRequest.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace AXFixtureBridge {

// Reads one HTTP/1.1 request out of a buffer that grows as bytes arrive. It remembers how far it
// looked for the end of the header block and, once found, the parsed request line and length, so
// feeding a large body a piece at a time costs linear time. Only the method, the target and
// Content-Length are read.
class HTTPParser {
public:
    enum class Status {
        needMore, // keep reading
        complete, // request() holds the request
        malformed, // no bytes that follow can make this a request: close without a reply
    };

    // Larger requests are refused: a Content-Length above it is malformed, and the server closes a
    // connection whose buffer passes it.
    static constexpr qsizetype maximumRequestSize = 64 * 1024 * 1024;

    // `buffer` holds every byte received so far, the bytes of the last call included. On complete
    // the request's body is moved out of it.
    Status feed(QByteArray& buffer);
    BridgeRequest takeRequest() { return std::move(m_request); }
    // The size of the whole request once its header block is read, else 0.
    qsizetype expectedSize() const { return m_headerEnd < 0 ? 0 : m_headerEnd + m_contentLength; }

    // A request when `bytes` hold a whole one.
    static std::optional<BridgeRequest> parse(QByteArray bytes);

    // A decimal integer with an optional leading "+" or "-"; absent when the text is anything else
    // or does not fit.
    static std::optional<qint64> decimalInteger(QStringView text);

private:
    Status readHeader(const QByteArray& buffer, qsizetype end);

    qsizetype m_scanned = 0;
    qsizetype m_headerEnd = -1; // where the body starts
    qint64 m_contentLength = 0;
    BridgeRequest m_request;
};

} // namespace AXFixtureBridge
