#include "Base64URL.h"

namespace HalcyraKit {

QString base64URLEncoded(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64URLDecoded(QStringView text)
{
    QByteArray standard;
    standard.reserve(text.size() + 3);
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt;
        standard.append(c == u'-' ? '+' : c == u'_' ? '/' : char(c.unicode()));
    }
    standard.append((4 - standard.size() % 4) % 4, '=');

    // The shape is checked here, so that what is accepted never rests on how lenient Qt's
    // decoder is: the alphabet everywhere, and at most two pad characters, only at the end.
    const qsizetype data = standard.size() - (standard.endsWith("==") ? 2 : standard.endsWith('=') ? 1 : 0);
    for (qsizetype i = 0; i < data; ++i) {
        const char c = standard.at(i);
        const bool inAlphabet
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!inAlphabet)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(
        standard, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace HalcyraKit
