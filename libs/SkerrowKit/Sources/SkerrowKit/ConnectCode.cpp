/*
 * Maps Connect codes to and from their wire names through one table, and maps an HTTP status to a
 * code for error answers that carry no Connect error body.
 */
#include "ConnectCode.h"

#include <array>
#include <utility>

namespace SkerrowKit {
namespace {

// One entry per enumerator, in numeric order. Both lookups scan the 17 entries linearly.
constexpr std::array<std::pair<ConnectCode, const char*>, 17> names { {
    { ConnectCode::ok, "ok" },
    { ConnectCode::canceled, "canceled" },
    { ConnectCode::unknown, "unknown" },
    { ConnectCode::invalidArgument, "invalid_argument" },
    { ConnectCode::deadlineExceeded, "deadline_exceeded" },
    { ConnectCode::notFound, "not_found" },
    { ConnectCode::alreadyExists, "already_exists" },
    { ConnectCode::permissionDenied, "permission_denied" },
    { ConnectCode::resourceExhausted, "resource_exhausted" },
    { ConnectCode::failedPrecondition, "failed_precondition" },
    { ConnectCode::aborted, "aborted" },
    { ConnectCode::outOfRange, "out_of_range" },
    { ConnectCode::unimplemented, "unimplemented" },
    { ConnectCode::internal, "internal" },
    { ConnectCode::unavailable, "unavailable" },
    { ConnectCode::dataLoss, "data_loss" },
    { ConnectCode::unauthenticated, "unauthenticated" },
} };

} // namespace

QString connectCodeName(ConnectCode code)
{
    for (const auto& [item, name] : names)
        if (item == code)
            return QString::fromLatin1(name);
    // A value outside the table, such as an integer cast to ConnectCode, is named "unknown".
    return QStringLiteral("unknown");
}

std::optional<ConnectCode> connectCodeFromName(const QString& name)
{
    for (const auto& [item, text] : names)
        if (name == QLatin1String(text))
            return item;
    return std::nullopt;
}

// A status not listed, including other 5xx values such as 500, maps to unknown, which
// ConnectTransport::failure retries.
ConnectCode connectCodeForHttpStatus(int status)
{
    switch (status) {
    case 400:
        return ConnectCode::internal;
    case 401:
        return ConnectCode::unauthenticated;
    case 403:
        return ConnectCode::permissionDenied;
    case 404:
        return ConnectCode::unimplemented;
    case 429:
    case 502:
    case 503:
    case 504:
        return ConnectCode::unavailable;
    default:
        return ConnectCode::unknown;
    }
}

} // namespace SkerrowKit
