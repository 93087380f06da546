/*
 * Implements the decoder's two codings and the free helpers beside them. Service JSON has every
 * key rewritten recursively from snake_case before a type's decode sees it. optionalDate chooses
 * the date reader by coding. The identifier and URL helpers parse text on their own, without the
 * decoder.
 */
#include "HalcyraDecoder.h"

#include "InternetDateTime.h"

namespace HalcyraKit {

namespace {

// The first letter in upper case and the rest in lower case, as the platform capitalises a
// piece of a snake_case key.
QString capitalized(const QString& piece)
{
    // A first character outside the BMP takes two UTF-16 units, so both are upper-cased together
    // instead of splitting the surrogate pair.
    const qsizetype firstLength = piece.size() > 1 && piece.at(0).isHighSurrogate() ? 2 : 1;
    return piece.left(firstLength).toUpper() + piece.mid(firstLength).toLower();
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

std::optional<QDateTime> HalcyraDecoder::optionalDate(const nlohmann::json& object, const char* key) const
{
    const auto value = Platform::decodeOptional<nlohmann::json>(object, key);
    if (!value)
        return std::nullopt;
    // Plain values hold dates in the platform's own numeric form; service values hold text that
    // decodeServiceDate must parse.
    if (m_coding == Coding::plain)
        return Platform::decodeDate(*value, key);
    return decodeServiceDate(Platform::decodeString(*value, key));
}

QString HalcyraDecoder::convertFromSnakeCase(const QString& key)
{
    qsizetype first = 0;
    // A key made only of underscores, or the empty key, is returned unchanged.
    while (first < key.size() && key.at(first) == u'_')
        ++first;
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (last > first && key.at(last) == u'_')
        --last;

    const QString body = key.mid(first, last - first + 1);
    const QStringList pieces = body.split(u'_', Qt::SkipEmptyParts);
    // One piece means nothing to join, so the key keeps its case as well: "Name" and "_id_" come
    // back as given. Worked example: "__site_URL_" has first 2 and last 9, body "site_URL", pieces
    // "site" and "URL", and becomes "__" + "siteUrl" + "_".
    if (pieces.size() == 1)
        return key;
    QString joined = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i)
        joined += capitalized(pieces.at(i));
    return key.left(first) + joined + key.mid(last + 1);
}

nlohmann::json HalcyraDecoder::convertKeysFromSnakeCase(const nlohmann::json& json)
{
    if (json.is_array()) {
        // Arrays are rebuilt element by element, and scalars come back unchanged.
        nlohmann::json converted = nlohmann::json::array();
        for (const auto& element : json)
            converted.push_back(convertKeysFromSnakeCase(element));
        return converted;
    }
    if (!json.is_object())
        return json;
    nlohmann::json converted = nlohmann::json::object();
    for (const auto& [key, value] : json.items()) {
        const std::string name = convertFromSnakeCase(QString::fromStdString(key)).toStdString();
        // nlohmann::json objects iterate in key order, so that is the order in which the first key
        // wins. "aB" sorts before "a_b", so the value of "aB" is kept and the other is dropped.
        if (!converted.contains(name))
            converted[name] = convertKeysFromSnakeCase(value);
    }
    return converted;
}

std::optional<QUuid> uuidFromHyphenatedText(const QString& text)
{
    // The length check alone refuses the braced form, which has 38 characters. The loop then
    // demands hyphens at 8, 13, 18 and 23 and hex digits everywhere else.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QUuid decodeHyphenatedUuid(const nlohmann::json& json, const char* what)
{
    const QString text = Platform::decodeString(json, what);
    if (auto uuid = uuidFromHyphenatedText(text))
        return *uuid;
    // The message quotes the refused text so a failure shows what arrived.
    throw Platform::DecodingError(
        std::string("Unable to decode ") + what + ": \"" + text.toStdString() + "\" is not an identifier");
}

std::optional<QUrl> urlFromText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // QUrl's tolerant parsing accepts relative text such as "localhost" as valid, so callers that
    // need a scheme or host must check them themselves, as localServiceURL does.
    QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace HalcyraKit
