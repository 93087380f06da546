/*
 * Trims the name, returns the fallback when nothing is left, and otherwise keeps at most its first
 * 80 graphemes.
 */
#include "CleanName.h"

#include "Graphemes.h"

namespace corvia {

namespace {

constexpr int maximumNameLength = 80;

} // namespace

QString cleanName(const QString& name, const QString& fallback)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    return Platform::graphemePrefix(trimmed, maximumNameLength);
}

} // namespace corvia
