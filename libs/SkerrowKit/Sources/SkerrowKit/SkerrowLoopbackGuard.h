#pragma once

#include "ConnectClient.h"

#include <QUrl>

#include <optional>

namespace SkerrowKit {

// Keeps a client under the loopback-only policy on this machine. The Connect client asks it
// before every request, the first one and every redirect target, and a refused request fails
// at once with the error below, before any connection is opened. Because that error is a
// failure of the exchange itself, the transport classifies it as retryable.
class SkerrowLoopbackGuard {
public:
    static constexpr const char* errorDomain = "SkerrowTestNetwork";
    static constexpr int refusedCode = 1;

    // None when `url` passes SkerrowNetworkPolicy::permitsLoopback, else the refusal.
    static std::optional<TransportError> check(const QUrl& url);
};

} // namespace SkerrowKit
