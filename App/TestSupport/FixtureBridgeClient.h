#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace corvia::testing {

// A loopback port nothing listens on right now, for a fixture bridge to be started on. Taken
// below the kernel's range for outgoing connections, so no client socket takes it between this
// check and the bridge binding it.
quint16 unusedLoopbackPort();

// One reply of the fixture bridge; status 0 when none came.
struct BridgeReply {
    int status = 0;
    QByteArray body;

    // The body as JSON; a discarded value when it is not JSON.
    nlohmann::json json() const;
    // The "error" member of a JSON reply; empty when there is none.
    std::string error() const;
};

// Sends one request to the bridge on `port` as the test process does (a POST when there is a
// body, else a GET) from a thread of its own, while the GUI thread keeps running its event loop
// so that the bridge can answer.
BridgeReply sendToBridge(quint16 port, const QString& target, std::optional<QByteArray> body = std::nullopt);

} // namespace corvia::testing
