/*
 * Parses one HTTP request incrementally: feed is called with the growing buffer each time bytes
 * arrive, looks for the empty line ending the head, remembering how far it already looked, and
 * hands the head to readHeader. readHeader decodes the head as UTF-8, takes the method, the target
 * split into path and percent-decoded query, and Content-Length, and records where the body
 * starts. Later feed calls only wait until the buffer holds that many body bytes and then move
 * them into the request. parse runs a fresh parser once over a whole buffer.
 */
#include "HTTPParser.h"

#include <QStringDecoder>

#include <vector>

namespace AXFixtureBridge {

namespace {

// Splits at the first separator that leaves a non-empty piece before it, dropping empty pieces:
// "a=b=c" gives "a" and "b=c", "=b" gives "b" alone, "==" gives nothing.
std::vector<QStringView> splitOnce(QStringView text, QChar separator)
{
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] != separator)
            continue;
        if (index > start) {
            pieces.push_back(text.sliced(start, index - start));
            start = index + 1;
            // After the first split the rest is kept whole, further separators included.
            break;
        }
        // A separator with nothing before it is skipped.
        start = index + 1;
    }
    if (start < text.size())
        pieces.push_back(text.sliced(start));
    return pieces;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    // Only spaces and tabs are trimmed, not other whitespace.
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Percent-decoded as UTF-8; the text unchanged when an escape is broken or the bytes are not UTF-8.
QString percentDecoded(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        if (bytes[index] != '%') {
            decoded += bytes[index];
            continue;
        }
        // An escape needs two characters after the "%", so a text ending in "%4" comes back
        // unchanged.
        if (index + 2 >= bytes.size())
            return text.toString();
        const int high = hexValue(char16_t(uchar(bytes[index + 1])));
        const int low = hexValue(char16_t(uchar(bytes[index + 2])));
        if (high < 0 || low < 0)
            return text.toString();
        // Escapes give raw bytes, so "%C3%A9" yields the two bytes of one UTF-8 character.
        decoded += char(high * 16 + low);
        index += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder(decoded);
    return decoder.hasError() ? text.toString() : result;
}

// Content-Length: a value that is no number counts as 0, as clients that send none; a negative
// or oversized length can never be satisfied and is malformed.
std::optional<qint64> contentLength(QStringView value)
{
    const auto trimmed = trimmedSpacesAndTabs(value);
    bool digitsOnly = !trimmed.isEmpty();
    for (qsizetype index = 0; index < trimmed.size(); ++index) {
        // A sign counts only in front: "+12" and "-5" pass on, "12a" and an empty value count as
        // 0, "-5" is then refused as negative and a bare "+" as no number.
        const bool sign = index == 0 && (trimmed[0] == u'+' || trimmed[0] == u'-');
        if (!sign && !(trimmed[index] >= u'0' && trimmed[index] <= u'9'))
            digitsOnly = false;
    }
    if (!digitsOnly)
        return 0;
    auto length = HTTPParser::decimalInteger(trimmed);
    if (!length || *length < 0 || *length > HTTPParser::maximumRequestSize)
        return std::nullopt;
    return length;
}

} // namespace

std::optional<qint64> HTTPParser::decimalInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // magnitude is checked after each digit, so any value above the qint64 maximum is refused.
        magnitude = magnitude * 10 + quint64(c.unicode() - u'0');
        if (magnitude > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
    }
    return negative ? -qint64(magnitude) : qint64(magnitude);
}

HTTPParser::Status HTTPParser::feed(QByteArray& buffer)
{
    if (m_headerEnd < 0) {
        // Only the last three bytes already looked at can begin the separator.
        const qsizetype from = std::max<qsizetype>(0, m_scanned - 3);
        const qsizetype end = buffer.indexOf("\r\n\r\n", from);
        m_scanned = buffer.size();
        if (end < 0)
            return Status::needMore;
        if (auto status = readHeader(buffer, end); status != Status::complete)
            return status;
    }
    // m_headerEnd is the offset of the first body byte.
    if (buffer.size() - m_headerEnd < m_contentLength)
        return Status::needMore;
    // The body is cut out of the buffer in place, so a large body is never held twice.
    buffer.remove(0, m_headerEnd);
    // Bytes past Content-Length are dropped.
    buffer.truncate(qsizetype(m_contentLength));
    m_request.body = std::move(buffer);
    // The buffer is left empty, since its bytes now belong to the request.
    buffer = QByteArray();
    return Status::complete;
}

HTTPParser::Status HTTPParser::readHeader(const QByteArray& buffer, qsizetype end)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The head without the separator.
    const QString header = decoder(QByteArrayView(buffer.constData(), end));
    if (decoder.hasError())
        return Status::malformed;

    // split always yields at least one piece, so front() exists.
    const auto lines = QStringView(header).split(u"\r\n");
    std::vector<QStringView> requestLine;
    // Runs of spaces collapse; only a method and a target are required, the version is not.
    for (auto piece : lines.front().split(u' ', Qt::SkipEmptyParts))
        requestLine.push_back(piece);
    if (requestLine.size() < 2)
        return Status::malformed;

    qint64 length = 0;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const auto field = splitOnce(lines[index], u':');
        // Lines without a colon, or with nothing on one side of it, are skipped: "Content-Length:"
        // alone leaves the length at 0.
        if (field.size() != 2)
            continue;
        if (trimmedSpacesAndTabs(field[0]).compare(u"content-length", Qt::CaseInsensitive) != 0)
            continue;
        auto value = contentLength(field[1]);
        if (!value)
            return Status::malformed;
        length = *value; // a later line wins
    }

    // Split at the first "?" only, so "/a?b?c" gives path "/a" and query "b?c"; a leading "?" is
    // dropped, so "?x" gives path "x".
    const auto target = splitOnce(requestLine[1], u'?');
    if (target.empty()) // a target made only of "?"
        return Status::malformed;
    BridgeRequest request;
    request.method = requestLine[0].toString().toUpper();
    request.path = target[0].toString();
    if (target.size() == 2) {
        for (auto item : target[1].split(u'&', Qt::SkipEmptyParts)) {
            const auto pair = splitOnce(item, u'=');
            if (pair.empty()) // an item made only of "="
                continue;
            // An item with nothing after "=", as "a=" or "a", gets an empty value; insert makes a
            // later item replace an earlier one.
            request.query.insert(percentDecoded(pair[0]), pair.size() == 2 ? percentDecoded(pair[1]) : QString());
        }
    }
    m_request = std::move(request);
    // Skips the four separator bytes.
    m_headerEnd = end + 4;
    m_contentLength = length;
    return Status::complete;
}

std::optional<BridgeRequest> HTTPParser::parse(QByteArray bytes)
{
    HTTPParser parser;
    // Anything short of a complete request, even one only missing body bytes, gives no request.
    if (parser.feed(bytes) != Status::complete)
        return std::nullopt;
    return parser.takeRequest();
}

} // namespace AXFixtureBridge
