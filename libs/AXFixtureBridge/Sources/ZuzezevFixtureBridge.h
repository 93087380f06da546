#pragma once

#include "BridgeEventLog.h"
#include "LoopbackHTTPServer.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace AXFixtureBridge {

struct ZuzezevBridgeState;

// The standard test endpoints for an application that wants no routes of its own: GET /health,
// GET /state (the application's state with its windows) and GET /events (the event feed). The
// server starts as soon as the routes are registered. The providers, setSeeded and setFailure
// belong to the GUI thread; the routes go there to call them, except /events, which reads only
// the log.
class ZuzezevFixtureBridge {
public:
    struct Windows {
        QStringList visible;
        std::optional<QString> key;

        bool operator==(const Windows&) const = default;
    };
    using WindowsProvider = std::function<Windows()>;
    using StateProvider = std::function<nlohmann::json()>; // an object of the application's members
    using SettledProvider = std::function<bool()>;

    // Throws what the server throws (an invalid port, a socket that cannot be created).
    ZuzezevFixtureBridge(const QString& fixture, std::optional<quint16> port, WindowsProvider windows,
        StateProvider state, SettledProvider settled);
    ~ZuzezevFixtureBridge();

    QFuture<quint16> ready() { return m_server->ready(); }
    BridgeEventLog& events() { return *m_events; }

    // The fixture content is in place; until then /health reports unsettled without asking.
    void setSeeded(bool seeded);
    // Why setting up the fixture failed, reported by /health; nullopt clears it.
    void setFailure(std::optional<QString> failure);

private:
    std::shared_ptr<ZuzezevBridgeState> m_state;
    std::shared_ptr<BridgeEventLog> m_events = std::make_shared<BridgeEventLog>();
    std::unique_ptr<LoopbackHTTPServer> m_server;
};

} // namespace AXFixtureBridge
