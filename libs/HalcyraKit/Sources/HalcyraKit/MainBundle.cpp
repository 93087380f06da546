/*
 * Turns the build's compile-time application identifier into a QString, and gives none when the
 * build left it empty.
 */
#include "MainBundle.h"

#include "BuildInformation.h"

namespace HalcyraKit {

std::optional<QString> mainBundleIdentifier()
{
    constexpr auto identifier = Platform::BuildInformation::applicationIdentifier;
    if (identifier.empty())
        return std::nullopt;
    return QString::fromUtf8(identifier.data(), qsizetype(identifier.size()));
}

} // namespace HalcyraKit
