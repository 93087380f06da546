#pragma once

#include "BridgeIOQueue.h"
#include "BridgeRequest.h"
#include "BridgeResponse.h"
#include "LoopbackListener.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace AXFixtureBridge {

// A minimal HTTP/1.1 server on 127.0.0.1 through which interface tests drive the application. Each
// connection carries one request and one reply ("Connection: close"). Only connections from this
// user's own processes are served: any other local user could otherwise read and steer the
// application. Malformed requests are never answered; their connections close.
//
// One thread ("dev.trevik.fixture-bridge") accepts and reads; handlers run on a thread pool, so
// handlers of different connections run at once, and a handler that needs the GUI thread goes there
// itself. The server has no stop: it serves until it is destroyed.
class LoopbackHTTPServer {
public:
    // Produces the reply for one request; it cannot fail (a failure is a reply). A handler that
    // throws anyway, or whose future ends without a value, is answered with status 500.
    using Handler = std::function<QFuture<BridgeResponse>(const BridgeRequest&)>;

    static constexpr qsizetype maximumReadSize = 1'048'576;

    // No port: the kernel chooses a free one. Throws what the listener throws.
    explicit LoopbackHTTPServer(std::optional<quint16> port);
    ~LoopbackHTTPServer();

    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    // Routes match in registration order. `path` is exact, or a prefix ending in "/" followed by
    // "*", which matches one more segment: "/p/*" serves /p/ and /p/42 but neither /p nor /p/42/x.
    // Routes may be added after start; they serve the next request.
    void registerRoute(const QString& method, const QString& path, Handler handler);
    // A handler that answers at once, on the thread pool.
    void registerRoute(
        const QString& method, const QString& path, std::function<BridgeResponse(const BridgeRequest&)> handler);

    void start();
    // The bound port once listening; see LoopbackListener::ready.
    QFuture<quint16> ready() { return m_listener->ready(); }

private:
    struct Route {
        QString method;
        QString path;
        Handler handler;
    };
    struct Connection;

    void accepted(int descriptor);
    void readFrom(int descriptor);
    void dispatch(int descriptor, BridgeRequest request);
    void drop(int descriptor);

    BridgeIOQueue m_queue { "dev.trevik.fixture-bridge" };
    std::unique_ptr<LoopbackListener> m_listener;
    std::map<int, std::unique_ptr<Connection>> m_connections; // queue thread only
    std::mutex m_routesMutex;
    std::vector<Route> m_routes;
};

} // namespace AXFixtureBridge
