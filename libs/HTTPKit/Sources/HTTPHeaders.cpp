/*
 * Validates outgoing headers: headerProblem returns a message for the first name, in key order,
 * that is empty or holds a non-token character, or for the first value holding a control
 * character.
 */
#include "HTTPHeaders.h"

#include <algorithm>

namespace HTTPKit {
namespace {

bool isTokenCharacter(QChar c)
{
    // Tested before the narrowing to char, so U+0141 cannot wrap into 'A'; 127 is rejected here
    // too.
    if (c.unicode() > 126)
        return false;
    const char ascii = char(c.unicode());
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(ascii);
}

bool isControlCharacter(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

// The name as it may appear in a message: control characters shown as "?".
QString printable(QString text)
{
    std::replace_if(text.begin(), text.end(), isControlCharacter, QChar(u'?'));
    return text;
}

} // namespace

std::optional<QString> headerProblem(const HeaderMap& headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString& name = it.key();
        // Empty needs its own test, since all_of is true on an empty range.
        if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isTokenCharacter))
            return QStringLiteral("the header name \"%1\" is not valid").arg(printable(name));
        for (const QString& value : it.value()) {
            if (std::any_of(value.cbegin(), value.cend(), isControlCharacter))
                return QStringLiteral("the value of the header \"%1\" holds a control character").arg(name);
        }
    }
    return std::nullopt;
}

} // namespace HTTPKit
