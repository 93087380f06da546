/*
 * Builds and checks the signature comment that follows a feed's bytes. sign appends
 * comment(key.sign(feed)), so the signature covers the whole original feed. verifiedContent finds
 * the last marker, pulls the field's value from the text after it, verifies the Ed25519 signature
 * over the bytes before it, and returns those bytes. Both the public key and the signature pass
 * through strictBase64 first.
 */
#include "FeedSignature.h"

#include <QStringDecoder>
#include <QStringList>

namespace UpdaterKit {

namespace {

// Standard Base64 as the feed format requires it: whole groups of four with their padding, and
// nothing but the alphabet. Qt alone would accept a missing padding.
std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    // Lengths that are not a multiple of four are rejected before Qt sees them. A 32-byte value is
    // 44 characters with one '=', so its 43-character unpadded form fails here.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QString trimmedOfBlanks(QStringView text)
{
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces and tabs are stripped, unlike QString::trimmed, so a trailing carriage return
    // stays in the value and fails strict decoding.
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

QByteArray FeedSignature::comment(const QByteArray& signature)
{
    return QByteArray(marker.data(), qsizetype(marker.size())) + QByteArray(field.data(), qsizetype(field.size())) + ' '
        + signature.toBase64() + "\n-->\n";
}

QByteArray FeedSignature::sign(const QByteArray& feed, const Ed25519SigningKey& key)
{
    return feed + comment(key.sign(feed));
}

std::optional<QByteArray> FeedSignature::verifiedContent(const QByteArray& feed, const QString& publicKeyBase64)
{
    const qsizetype markerAt = feed.lastIndexOf(QByteArrayView(marker.data(), qsizetype(marker.size())));
    if (markerAt < 0)
        return std::nullopt;
    const std::optional<QByteArray> publicKey = strictBase64(publicKeyBase64.toUtf8());
    if (!publicKey)
        return std::nullopt;

    const QByteArrayView signedPart = QByteArrayView(feed).first(markerAt);
    const QByteArrayView trailer = QByteArrayView(feed).sliced(markerAt + qsizetype(marker.size()));
    // A stateless decoder with hasError rejects a trailer that is not valid UTF-8 instead of
    // passing on replacement characters.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString trailerText = decoder(trailer);
    if (decoder.hasError())
        return std::nullopt;

    const QString fieldName = QString::fromLatin1(field.data(), qsizetype(field.size()));
    std::optional<QString> value;
    // The first non-empty line that starts with the field name supplies the value; other lines,
    // such as the closing "-->", are ignored.
    for (const QString& line : trailerText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(fieldName)) {
            value = trimmedOfBlanks(QStringView(line).sliced(fieldName.size()));
            break;
        }
    }
    if (!value)
        return std::nullopt;
    const std::optional<QByteArray> signature = strictBase64(value->toUtf8());
    if (!signature)
        return std::nullopt;
    if (!Ed25519SigningKey::verify(*publicKey, signedPart, *signature))
        return std::nullopt;
    return signedPart.toByteArray();
}

} // namespace UpdaterKit
