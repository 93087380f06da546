/*
 * Turns the loopback policy's yes-or-no into the transport error that a refused request fails
 * with, naming the refused address.
 */
#include "SkerrowLoopbackGuard.h"

#include "SkerrowNetworkPolicy.h"

namespace SkerrowKit {

std::optional<TransportError> SkerrowLoopbackGuard::check(const QUrl& url)
{
    if (SkerrowNetworkPolicy::permitsLoopback(url))
        return std::nullopt;
    return TransportError { QString::fromLatin1(errorDomain), refusedCode,
        QStringLiteral("Request refused: %1 is not a loopback address").arg(url.toDisplayString()) };
}

} // namespace SkerrowKit
