/*
 * Renders a transport failure as short text by testing each case of its variant in turn.
 */
#include "TransportFailure.h"

namespace SkerrowKit {

QString describe(const TransportFailure& failure)
{
    const auto& value = failure.value();
    if (const auto* retryable = std::get_if<TransportFailure::Retryable>(&value)) {
        if (!retryable->after)
            return QStringLiteral("retryable(after: none)");
        return QStringLiteral("retryable(after: %1 ms)").arg(retryable->after->count());
    }
    if (const auto* permanent = std::get_if<TransportFailure::Permanent>(&value))
        return QStringLiteral("permanent(\"%1\")").arg(permanent->message);
    // Only TooLarge reaches this line, the one case left.
    return QStringLiteral("tooLarge");
}

} // namespace SkerrowKit
