#include "UuidText.h"

namespace Platform {

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // QUuid accepts both the braced and the bare form; anything it cannot parse becomes the
    // null identifier, which is only accepted when it was spelled out.
    if (text.size() != 36 && text.size() != 38)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text.trimmed() != QStringLiteral("00000000-0000-0000-0000-000000000000")
        && text.trimmed() != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
        return std::nullopt;
    return uuid;
}

} // namespace Platform
