#include "EventNameRules.h"

#include "Graphemes.h"

namespace SkerrowKit::EventNameRules {

namespace {

bool isLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Every character is checked as one UTF-16 unit: anything outside ASCII fails these tests, so
// a multi-unit character or a cluster with a non-ASCII mark can never pass.
bool isValidSegment(QStringView segment)
{
    if (segment.isEmpty() || !isLower(segment.front().unicode()))
        return false;
    for (const QChar c : segment.sliced(1)) {
        const char16_t u = c.unicode();
        if (!isLower(u) && !isDigit(u) && u != u'_')
            return false;
    }
    return true;
}

} // namespace

bool isValidName(const QString& name)
{
    // Every valid character is one byte, so a name over the byte limit fails either way; the
    // length check first keeps a huge name from being scanned.
    if (name.isEmpty() || Platform::utf8Length(name) > maxNameBytes)
        return false;
    for (const QStringView segment : QStringView(name).split(u'.'))
        if (!isValidSegment(segment))
            return false;
    return true;
}

bool isValidKey(const QString& key)
{
    if (key.isEmpty() || !isLower(key.front().unicode()) || Platform::utf8Length(key) > maxKeyBytes)
        return false;
    for (const QChar c : QStringView(key).sliced(1)) {
        const char16_t u = c.unicode();
        if (!isLower(u) && !isDigit(u) && u != u'_' && u != u'.')
            return false;
    }
    return true;
}

std::optional<Rejection> validate(
    const QString& name, const Attributes& attributes, const std::optional<QSet<QString>>& allowed)
{
    if (!isValidName(name))
        return Rejection { Rejection::Kind::invalidName, {} };
    if (allowed && !allowed->contains(name))
        return Rejection { Rejection::Kind::notAllowed, {} };
    if (attributes.size() > maxAttributes)
        return Rejection { Rejection::Kind::tooManyAttributes, {} };
    for (const auto& [key, value] : attributes)
        if (!isValidKey(key))
            return Rejection { Rejection::Kind::invalidKey, key };
    return std::nullopt;
}

Attributes sanitize(Attributes attributes)
{
    for (auto& [key, value] : attributes)
        if (auto* text = std::get_if<QString>(&value.value))
            *text = Platform::truncatedToUtf8Bytes(*text, maxStringValueBytes);
    return attributes;
}

} // namespace SkerrowKit::EventNameRules
