#include "LoopbackHTTPServer.h"

#include "BridgeLog.h"
#include "HTTPParser.h"
#include "LoopbackPeerOwner.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace AXFixtureBridge {

namespace {

// How long a reply may wait for a peer that does not read before the connection is given up.
constexpr int sendTimeoutMilliseconds = 10'000;

// Handlers run here. The pool is never waited for when a server goes: a handler may be waiting
// for the GUI thread, which may be the one destroying the server.
QThreadPool& handlerPool()
{
    static auto* pool = new QThreadPool;
    return *pool;
}

bool routeMatches(const QString& routePath, const QString& path)
{
    if (routePath == path)
        return true;
    if (!routePath.endsWith(QLatin1String("/*")))
        return false;
    const auto prefix = QStringView(routePath).chopped(1);
    return path.startsWith(prefix) && !QStringView(path).sliced(prefix.size()).contains(u'/');
}

BridgeResponse replyOf(const LoopbackHTTPServer::Handler& handler, const BridgeRequest& request)
{
    try {
        auto future = handler(request);
        future.waitForFinished();
        if (!future.isCanceled() && future.resultCount() > 0)
            return future.result();
    } catch (const std::exception& error) {
        qCWarning(bridgeLogger()) << "fixture bridge handler for" << request.method << request.path
                                  << "failed:" << error.what();
    }
    return BridgeResponse::error(QStringLiteral("the handler for %1 %2 failed").arg(request.method, request.path), 500);
}

// Sends the whole reply, then closes. Whatever the peer sent beyond the request is read away
// first: closing with unread bytes resets the connection, and the peer may lose the reply.
void sendAndClose(int descriptor, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const auto written = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        pollfd writable { descriptor, POLLOUT, 0 };
        if (written < 0 && errno == EAGAIN && ::poll(&writable, 1, sendTimeoutMilliseconds) > 0)
            continue;
        break;
    }
    ::shutdown(descriptor, SHUT_WR);
    char discard[4096];
    while (::recv(descriptor, discard, sizeof discard, MSG_DONTWAIT) > 0) { }
    ::close(descriptor);
}

} // namespace

struct LoopbackHTTPServer::Connection {
    QByteArray buffer;
    HTTPParser parser;
};

LoopbackHTTPServer::LoopbackHTTPServer(std::optional<quint16> port)
    : m_listener(std::make_unique<LoopbackListener>(port))
{
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    m_queue.runAndWait([this] {
        for (const auto& [descriptor, connection] : m_connections) {
            m_queue.unwatch(descriptor);
            ::close(descriptor);
        }
        m_connections.clear();
    });
    m_listener.reset();
}

void LoopbackHTTPServer::registerRoute(const QString& method, const QString& path, Handler handler)
{
    std::lock_guard lock(m_routesMutex);
    m_routes.push_back({ method.toUpper(), path, std::move(handler) });
}

void LoopbackHTTPServer::registerRoute(
    const QString& method, const QString& path, std::function<BridgeResponse(const BridgeRequest&)> handler)
{
    registerRoute(method, path, Handler([handler = std::move(handler)](const BridgeRequest& request) {
        return QtFuture::makeReadyFuture(handler(request));
    }));
}

void LoopbackHTTPServer::start()
{
    m_listener->start(
        m_queue, [this](int descriptor) { accepted(descriptor); },
        [](const LoopbackListenerPhase& phase) {
            using namespace LoopbackListenerPhases;
            if (auto* waiting = std::get_if<Waiting>(&phase))
                qCCritical(bridgeLogger()) << "fixture bridge listener waiting:" << waiting->error.message().c_str();
            else if (auto* ready = std::get_if<Ready>(&phase))
                qCInfo(bridgeLogger()).nospace() << "fixture bridge listening on 127.0.0.1:" << ready->port;
            else if (auto* failed = std::get_if<Failed>(&phase))
                qCCritical(bridgeLogger()) << "fixture bridge listener failed:" << failed->error.message().c_str();
        });
}

void LoopbackHTTPServer::accepted(int descriptor)
{
    const auto owner = loopbackPeerOwner(descriptor);
    if (!owner || *owner != ::geteuid()) {
        qCWarning(bridgeLogger()) << "fixture bridge refused a connection from"
                                  << (owner ? QStringLiteral("user %1").arg(*owner)
                                            : QStringLiteral("an unknown user"));
        ::close(descriptor);
        return;
    }
    m_connections[descriptor] = std::make_unique<Connection>();
    m_queue.watch(descriptor, [this, descriptor] { readFrom(descriptor); });
}

void LoopbackHTTPServer::readFrom(int descriptor)
{
    auto found = m_connections.find(descriptor);
    if (found == m_connections.end())
        return;
    Connection& connection = *found->second;
    // Room for what has arrived (one read at most), not for a whole read: a connection that trickles
    // bytes then holds little more than it received.
    int available = 0;
    ::ioctl(descriptor, FIONREAD, &available);
    const qsizetype readSize = std::clamp<qsizetype>(available, 1, maximumReadSize);
    const qsizetype held = connection.buffer.size();
    connection.buffer.resize(held + readSize);
    const auto received = ::recv(descriptor, connection.buffer.data() + held, size_t(readSize), 0);
    connection.buffer.resize(held + std::max<qsizetype>(received, 0));
    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (received <= 0) { // the peer ended its input, or the read failed, before a whole request
        drop(descriptor);
        return;
    }

    switch (connection.parser.feed(connection.buffer)) {
    case HTTPParser::Status::complete: {
        auto request = connection.parser.takeRequest();
        m_queue.unwatch(descriptor);
        m_connections.erase(found);
        dispatch(descriptor, std::move(request));
        return;
    }
    case HTTPParser::Status::malformed:
        qCInfo(bridgeLogger()) << "fixture bridge dropped a malformed request";
        drop(descriptor);
        return;
    case HTTPParser::Status::needMore:
        if (connection.buffer.size() > HTTPParser::maximumRequestSize) {
            qCInfo(bridgeLogger()) << "fixture bridge dropped a request over" << HTTPParser::maximumRequestSize
                                   << "bytes";
            drop(descriptor);
        } else if (connection.parser.expectedSize() > connection.buffer.capacity()) {
            // Known at last: grow once to the whole request plus one read, not by doubling.
            connection.buffer.reserve(connection.parser.expectedSize() + maximumReadSize);
        }
        return;
    }
}

void LoopbackHTTPServer::drop(int descriptor)
{
    m_connections.erase(descriptor);
    m_queue.unwatch(descriptor);
    ::close(descriptor);
}

void LoopbackHTTPServer::dispatch(int descriptor, BridgeRequest request)
{
    Handler handler;
    {
        std::lock_guard lock(m_routesMutex);
        for (const auto& route : m_routes) {
            if (route.method == request.method && routeMatches(route.path, request.path)) {
                handler = route.handler;
                break;
            }
        }
    }
    handlerPool().start([descriptor, handler = std::move(handler), request = std::move(request)]() mutable {
        const auto response = handler
            ? replyOf(handler, request)
            : BridgeResponse::error(QStringLiteral("no handler for %1 %2").arg(request.method, request.path), 404);
        // The body can be large; it goes before the peer, which may send the next request as soon
        // as the reply is in, is answered.
        request = BridgeRequest();
        sendAndClose(descriptor, response.serialized());
    });
}

} // namespace AXFixtureBridge
