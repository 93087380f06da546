#pragma once

#include <optional>

#include <sys/types.h>

namespace AXFixtureBridge {

// The user that owns the other end of an accepted loopback TCP connection, as the kernel's socket
// diagnostics report it; absent when the kernel cannot say (the peer already closed, or the
// diagnostics are unavailable). Any local user can connect to 127.0.0.1, so the server asks this
// before it reads a byte.
std::optional<uid_t> loopbackPeerOwner(int connection);

} // namespace AXFixtureBridge
