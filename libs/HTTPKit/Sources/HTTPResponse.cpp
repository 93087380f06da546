#include "HTTPResponse.h"

#include <QScopeGuard>

#include <zlib.h>

#include <algorithm>

namespace HTTPKit {
namespace {

// The status code of a status line such as "HTTP/1.1 200 OK" or "HTTP/2 404"; 0 when it has none.
int statusCode(QByteArrayView line)
{
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return 0;
    const QByteArrayView rest = line.sliced(space + 1);
    const QByteArrayView code = rest.first(std::min<qsizetype>(rest.size(), 3));
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return code.toInt();
}

struct Inflated {
    std::optional<QByteArray> bytes; // none when the data is not complete, valid gzip
    bool tooLarge = false;
};

// Inflates every member of a gzip body, in order: the format allows several, and a body cut to
// its first member would silently lose the rest. Anything after a member other than another
// member makes the body unreadable. Stops as soon as the output would pass `limit`.
Inflated gunzip(QByteArrayView compressed, qsizetype limit)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    const auto end = qScopeGuard([&] { inflateEnd(&stream); });
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray output;
    char chunk[64 * 1024];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
        if (produced > limit - output.size())
            return { std::nullopt, true };
        output.append(chunk, produced);
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0)
                return { std::move(output) };
            if (inflateReset(&stream) != Z_OK)
                return {};
        } else if (status != Z_OK) {
            return {}; // broken data, or the input ended before the member did (Z_BUF_ERROR)
        }
    }
}

} // namespace

std::optional<QString> HTTPResponse::header(QStringView name) const
{
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return std::nullopt;
}

HTTPResponseReader::HTTPResponseReader(qsizetype maximumBodySize)
    : m_maximumBodySize(maximumBodySize)
{
}

void HTTPResponseReader::addHeaderLine(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
        m_status = statusCode(line);
        m_headers.clear(); // a new answer begins (after an interim one)
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        m_headers.append({ QString::fromLatin1(line.first(colon).trimmed()).toLower(),
            QString::fromUtf8(line.sliced(colon + 1).trimmed()) });
    }
}

bool HTTPResponseReader::addBody(QByteArrayView chunk)
{
    if (m_bodyTooLarge || chunk.size() > m_maximumBodySize - m_body.size()) {
        m_bodyTooLarge = true;
        return false;
    }
    m_body.append(chunk);
    return true;
}

HTTPResponse HTTPResponseReader::head() const
{
    HTTPResponse response { m_status, m_headers, {}, {} };
    response.contentEncoding = response.header(u"content-encoding").value_or(QString()).toLower();
    return response;
}

HTTPResult HTTPResponseReader::finish() const
{
    if (m_bodyTooLarge)
        return bodyTooLargeFailure(m_maximumBodySize);
    HTTPResponse response = head();
    if (response.contentEncoding == u"gzip") {
        Inflated inflated = gunzip(m_body, m_maximumBodySize);
        if (inflated.tooLarge)
            return bodyTooLargeFailure(m_maximumBodySize);
        response.body = std::move(inflated.bytes);
    } else if (response.contentEncoding.isEmpty() || response.contentEncoding == u"identity") {
        response.body = m_body;
    }
    return response;
}

HTTPResult readHTTPResponse(QByteArrayView head, QByteArrayView body, qsizetype maximumBodySize)
{
    HTTPResponseReader reader(maximumBodySize);
    while (!head.isEmpty()) {
        const qsizetype lineEnd = head.indexOf('\n');
        const qsizetype length = lineEnd < 0 ? head.size() : lineEnd + 1;
        reader.addHeaderLine(head.first(length));
        head = head.sliced(length);
    }
    reader.addBody(body);
    return reader.finish();
}

HTTPFailure bodyTooLargeFailure(qsizetype maximumBodySize)
{
    const auto reason = HTTPFailure::Reason::tooLarge;
    return { reason,
        { QString::fromLatin1(HTTPFailure::errorDomain), int(reason),
            QStringLiteral("the answer is larger than %1 bytes").arg(maximumBodySize) } };
}

} // namespace HTTPKit
