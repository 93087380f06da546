#pragma once

#include <QString>

#include <optional>

namespace SkerrowKit {

// The status codes of the Connect protocol, numbered as the protocol numbers them.
enum class ConnectCode {
    ok = 0,
    canceled = 1,
    unknown = 2,
    invalidArgument = 3,
    deadlineExceeded = 4,
    notFound = 5,
    alreadyExists = 6,
    permissionDenied = 7,
    resourceExhausted = 8,
    failedPrecondition = 9,
    aborted = 10,
    outOfRange = 11,
    unimplemented = 12,
    internal = 13,
    unavailable = 14,
    dataLoss = 15,
    unauthenticated = 16,
};

// The protocol's name of a code, as error bodies carry it: "invalid_argument", "not_found"...
QString connectCodeName(ConnectCode code);

// The code named `name` exactly, or none for an unknown name.
std::optional<ConnectCode> connectCodeFromName(const QString& name);

// The code that stands for an HTTP status when the response carries no Connect error body:
// 400 internal, 401 unauthenticated, 403 permission_denied, 404 unimplemented, 429, 502, 503
// and 504 unavailable, anything else unknown.
ConnectCode connectCodeForHttpStatus(int status);

} // namespace SkerrowKit
