/*
 * Parses link text by hand rather than through QUrl. split cuts a link into scheme, host, path,
 * query and fragment, and percentDecoded turns escaped text into a UTF-8-checked string. isOwnLink
 * and handoffCode are built on those two. handoffCode prefers a code in the fragment and reads the
 * query only when the fragment gives none, and the two are parsed under different rules.
 */
#include "HalcyraHandoffLink.h"

#include <QStringDecoder>

namespace HalcyraKit::HalcyraHandoffLink {

namespace {

bool isSchemeCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'
        || c == u'.';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// -1 marks a non-hex character, which makes percentDecoded refuse the whole text.
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// An item split at its first "=", with empty pieces dropped: leading "=" signs are skipped, and
// an item whose value is empty has one piece only.
struct ItemPieces {
    QStringView name;
    std::optional<QStringView> value;
};

// Worked examples: "=code=a=b" skips the leading "=" and gives name "code" and value "a=b";
// "code=" gives name "code" and no value; "==" gives an empty name and no value.
ItemPieces pieces(QStringView item)
{
    qsizetype start = 0;
    while (start < item.size() && item[start] == u'=')
        ++start;
    item = item.sliced(start);
    const qsizetype equals = item.indexOf(u'=');
    if (equals < 0 || equals + 1 == item.size())
        return { equals < 0 ? item : item.first(equals), std::nullopt };
    return { item.first(equals), item.sliced(equals + 1) };
}

std::optional<QString> fragmentCode(QStringView fragment)
{
    // Empty items from "&&" are skipped. An item with the wrong name, no value, or a value that
    // fails to decode is passed over and later items are tried, so "code=%zz&code=ok" yields "ok".
    // The name is compared as written, not decoded.
    for (const QStringView item : fragment.tokenize(u'&', Qt::SkipEmptyParts)) {
        const ItemPieces found = pieces(item);
        if (found.name != u"code" || !found.value)
            continue;
        if (std::optional<QString> decoded = percentDecoded(*found.value))
            return decoded;
    }
    return std::nullopt;
}

// Query items keep empty items and split at the first "=" as written; only the first item
// whose decoded name is "code" is read, whatever its value.
std::optional<QString> queryCode(QStringView query)
{
    // The name is decoded before comparison, so "%63ode=x" matches. The first match ends the
    // search even without a value, so "code&code=x" yields none.
    for (const QStringView item : query.tokenize(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView name = equals >= 0 ? item.first(equals) : item;
        if (percentDecoded(name) != u"code")
            continue;
        if (equals < 0)
            return std::nullopt;
        return percentDecoded(item.sliced(equals + 1));
    }
    return std::nullopt;
}

} // namespace

std::optional<LinkParts> split(QStringView text)
{
    // Whitespace, control characters and DEL anywhere refuse the whole link.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    const qsizetype colon = text.indexOf(u':');
    // A colon at position 0, or none at all, means there is no scheme.
    if (colon <= 0 || !isAsciiLetter(text[0]))
        return std::nullopt;
    LinkParts parts;
    for (const QChar c : text.first(colon)) {
        if (!isSchemeCharacter(c))
            return std::nullopt;
    }
    parts.scheme = text.first(colon).toString();
    QStringView rest = text.sliced(colon + 1);
    // The fragment is cut off first, so a "?" after "#" stays inside the fragment.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        parts.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash >= 0 ? rest.first(slash) : rest;
        rest = slash >= 0 ? rest.sliced(slash) : QStringView();
        if (authority.contains(u'[') != authority.contains(u']'))
            return std::nullopt;
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.sliced(at + 1);
        if (authority.startsWith(u'[')) {
            // A bracketed address keeps its brackets and drops what follows the first "]", so
            // "[::1]:8080" gives "[::1]".
            authority = authority.first(authority.indexOf(u']') + 1);
        } else if (const qsizetype portColon = authority.indexOf(u':'); portColon >= 0) {
            authority = authority.first(portColon);
        }
        parts.host = authority.toString();
    }
    // Empty when the authority ran to the end of the text with no "/".
    parts.path = rest.toString();
    return parts;
}

std::optional<QString> percentDecoded(QStringView text)
{
    // Runs between escapes are converted whole, so characters outside the BMP stay intact.
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        bytes.append(text.sliced(runStart, i - runStart).toUtf8());
        // An escape needs two characters after "%": "ab%4" gives none.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Worked example: "a%C3%A9" collects the bytes 'a', 0xC3 and 0xA9, which decode to "aé".
        bytes.append(char(high * 16 + low));
        i += 2;
        runStart = i + 1;
    }
    bytes.append(text.sliced(runStart).toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // Escaped bytes that are not valid UTF-8, such as "%FF", give none.
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool isOwnLink(QStringView text, QStringView webHost, QStringView clientID)
{
    const std::optional<LinkParts> parts = split(text);
    // The scheme and host are compared case-insensitively. The query and fragment play no part.
    if (!parts || parts->scheme.toLower() != u"https" || !parts->host)
        return false;
    // An empty client identifier is refused, so a bare "/open/" can never match.
    if (parts->host->toLower() != webHost.toString().toLower() || clientID.isEmpty())
        return false;
    // The path is decoded before it is compared, so an escaped client identifier matches its plain
    // form.
    const std::optional<QString> path = percentDecoded(parts->path);
    if (!path)
        return false;
    const QString open = QStringLiteral("/open/") + clientID.toString();
    return *path == open || *path == open + QLatin1Char('/');
}

std::optional<QString> handoffCode(QStringView text)
{
    const std::optional<LinkParts> parts = split(text);
    if (!parts)
        return std::nullopt;
    std::optional<QString> code;
    if (parts->fragment)
        code = fragmentCode(*parts->fragment);
    if (!code && parts->query)
        code = queryCode(*parts->query);
    // An empty decoded code, for example from a query "code=", counts as no code at all.
    if (code && code->isEmpty())
        return std::nullopt;
    return code;
}

} // namespace HalcyraKit::HalcyraHandoffLink
