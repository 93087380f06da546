#include "LoopbackListener.h"

#include "BridgeIOQueue.h"
#include "BridgeLog.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace AXFixtureBridge {

namespace {

// Pause before accepting again when the process is out of descriptors: the pending connection
// stays queued, and poll() would otherwise report it readable in a tight loop.
constexpr std::chrono::milliseconds acceptPause { 100 };

} // namespace

LoopbackListenerError::LoopbackListenerError(Kind kind, quint16 port, std::error_code error, std::string description)
    : m_kind(kind)
    , m_port(port)
    , m_error(error)
    , m_description(std::move(description))
{
}

LoopbackListenerError LoopbackListenerError::invalidPort(quint16 port)
{
    return { Kind::invalidPort, port, {}, "invalid port " + std::to_string(port) };
}

LoopbackListenerError LoopbackListenerError::failed(std::error_code error)
{
    return { Kind::failed, 0, error, "the loopback listener failed: " + error.message() };
}

LoopbackListenerError LoopbackListenerError::cancelled()
{
    return { Kind::cancelled, 0, {}, "the loopback listener was cancelled before it was ready" };
}

LoopbackListener::LoopbackListener(std::optional<quint16> port)
    : m_requestedPort(port)
{
    // An explicit port 0 is refused, because bind would treat it as any free port; asking the
    // kernel to choose is expressed by passing no port.
    if (port && *port == 0)
        throw LoopbackListenerError::invalidPort(0);
    m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "the loopback listener could not be created");
    // SO_REUSEADDR lets a fixed port be bound again while earlier connections on it still linger
    // in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
}

LoopbackListener::~LoopbackListener()
{
    // Resetting m_alive before closing makes any callback still posted skip itself instead of
    // touching a destroyed listener.
    auto close = [this] {
        m_alive.reset();
        closeSocket();
    };
    // Once started, closing runs on the queue, so it cannot interleave with acceptPending or the
    // delayed re-watch, which also run there.
    if (m_queue)
        m_queue->runAndWait(close);
    else
        close();
}

void LoopbackListener::start(BridgeIOQueue& queue, ConnectionHandler onConnection, PhaseObserver onPhase)
{
    {
        // The observer is stored under the mutex because settle reads it under the same mutex,
        // possibly from another thread through report.
        std::lock_guard lock(m_mutex);
        m_observer = std::move(onPhase);
    }
    m_queue = &queue;
    m_onConnection = std::move(onConnection);
    std::weak_ptr<int> alive = m_alive;
    // The weak token keeps a listener destroyed before the queue runs this from being touched.
    queue.post([this, alive] {
        if (alive.lock())
            listenOnQueue();
    });
}

void LoopbackListener::listenOnQueue()
{
    if (m_descriptor < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // With no requested port this binds port 0, and the kernel picks a free one.
    address.sin_port = htons(m_requestedPort.value_or(0));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_descriptor, SOMAXCONN) != 0) {
        // errno here is whichever of bind or listen failed; report then closes the socket and
        // fails every waiter with it.
        report({ SocketState::Kind::failed, std::error_code(errno, std::generic_category()), {} });
        return;
    }
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    std::optional<quint16> port;
    // getsockname learns the port the kernel actually chose; if the call fails or reads 0, port
    // stays absent and report turns ready into failed.
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&bound), &length) == 0 && bound.sin_port != 0)
        port = ntohs(bound.sin_port);
    m_queue->watch(m_descriptor, [this] { acceptPending(); });
    report({ SocketState::Kind::ready, {}, port });
}

void LoopbackListener::acceptPending()
{
    for (;;) {
        // Loops until accept4 stops returning connections, since one readiness event may cover
        // several of them.
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            // Without a handler the connection is closed at once, so its descriptor is not leaked.
            if (m_onConnection)
                m_onConnection(connection);
            else
                ::close(connection);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // On descriptor or memory exhaustion, watching stops for acceptPause and then resumes; the
        // re-watch checks both the token and the descriptor, since the listener may be gone or its
        // socket closed by then.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            qCWarning(bridgeLogger()) << "fixture bridge cannot accept now:"
                                      << std::generic_category().message(errno).c_str();
            m_queue->unwatch(m_descriptor);
            std::weak_ptr<int> alive = m_alive;
            m_queue->postAfter(acceptPause, [this, alive] {
                if (alive.lock() && m_descriptor >= 0)
                    m_queue->watch(m_descriptor, [this] { acceptPending(); });
            });
        }
        // Any other errno also ends this round without unwatching, so the next readiness event
        // tries again.
        return; // EAGAIN: nothing more pending
    }
}

void LoopbackListener::closeSocket()
{
    if (m_descriptor < 0)
        return;
    const int descriptor = m_descriptor;
    // Cleared first so that listenOnQueue and the delayed re-watch see the socket as closed.
    m_descriptor = -1;
    if (m_queue)
        m_queue->retire(descriptor);
    else
        ::close(descriptor);
}

void LoopbackListener::report(const SocketState& state)
{
    using namespace LoopbackListenerPhases;
    LoopbackListenerPhase phase;
    switch (state.kind) {
    // setup is not a phase: nothing is stored and no waiter is answered.
    case SocketState::Kind::setup:
        return;
    case SocketState::Kind::waiting:
        phase = Waiting { state.error };
        break;
    case SocketState::Kind::ready:
        // A ready state without a usable port becomes failed with address_not_available and closes
        // the socket, so no waiter ever receives port 0.
        if (state.port && *state.port != 0) {
            phase = Ready { *state.port };
        } else {
            phase = Failed { std::make_error_code(std::errc::address_not_available) };
            closeSocket();
        }
        break;
    case SocketState::Kind::failed:
        phase = Failed { state.error };
        closeSocket();
        break;
    case SocketState::Kind::cancelled:
        phase = Cancelled {};
        break;
    }
    settle(phase);
}

void LoopbackListener::settle(const LoopbackListenerPhase& phase)
{
    using namespace LoopbackListenerPhases;
    std::exception_ptr failure;
    std::optional<quint16> port;
    if (auto* ready = std::get_if<Ready>(&phase))
        port = ready->port;
    else if (auto* failed = std::get_if<Failed>(&phase))
        failure = std::make_exception_ptr(LoopbackListenerError::failed(failed->error));
    else if (std::holds_alternative<Cancelled>(phase))
        failure = std::make_exception_ptr(LoopbackListenerError::cancelled());

    std::vector<QPromise<quint16>> settled;
    PhaseObserver observer;
    {
        std::lock_guard lock(m_mutex);
        // Failed and cancelled are final: a later phase is neither stored nor shown to the
        // observer. For example, failed followed by ready leaves the phase failed.
        if (std::holds_alternative<Failed>(m_phase) || std::holds_alternative<Cancelled>(m_phase))
            return;
        m_phase = phase;
        // Waiting only updates the phase and the observer; waiters stay parked until ready, failed
        // or cancelled.
        if (port || failure)
            settled.swap(m_waiters);
        observer = m_observer;
    }
    // Outside the lock, so that the observer and the resumed callers may call back in.
    if (observer)
        observer(phase);
    // The waiters were swapped out under the lock, so a concurrent ready() either sees the new
    // phase or was already in the list, and no waiter is answered twice.
    for (auto& waiter : settled) {
        if (port)
            waiter.addResult(*port);
        else
            waiter.setException(failure);
        waiter.finish();
    }
}

QFuture<quint16> LoopbackListener::ready()
{
    using namespace LoopbackListenerPhases;
    QPromise<quint16> promise;
    auto future = promise.future();
    // Started before the check, so a parked future reports itself as running.
    promise.start();
    // The lock is released before any result is set, since setting it may resume continuations
    // that call back into the listener.
    std::unique_lock lock(m_mutex);
    if (auto* ready = std::get_if<Ready>(&m_phase)) {
        const quint16 port = ready->port;
        lock.unlock();
        promise.addResult(port);
    } else if (auto* failed = std::get_if<Failed>(&m_phase)) {
        const auto error = failed->error;
        lock.unlock();
        promise.setException(std::make_exception_ptr(LoopbackListenerError::failed(error)));
    } else if (std::holds_alternative<Cancelled>(m_phase)) {
        lock.unlock();
        promise.setException(std::make_exception_ptr(LoopbackListenerError::cancelled()));
    } else {
        // Still starting or waiting: the unfinished promise is parked for settle to finish later.
        m_waiters.push_back(std::move(promise));
        return future;
    }
    promise.finish();
    return future;
}

LoopbackListenerPhase LoopbackListener::phase() const
{
    std::lock_guard lock(m_mutex);
    return m_phase;
}

} // namespace AXFixtureBridge
