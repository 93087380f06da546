#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace AXFixtureBridge {

class BridgeIOQueue;

namespace LoopbackListenerPhases {
struct Starting {
    bool operator==(const Starting&) const = default;
};
// The socket cannot listen yet and says why; it may still become ready.
struct Waiting {
    std::error_code error;
    bool operator==(const Waiting&) const = default;
};
struct Ready {
    quint16 port = 0;
    bool operator==(const Ready&) const = default;
};
struct Failed {
    std::error_code error;
    bool operator==(const Failed&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
} // namespace LoopbackListenerPhases

using LoopbackListenerPhase = std::variant<LoopbackListenerPhases::Starting, LoopbackListenerPhases::Waiting,
    LoopbackListenerPhases::Ready, LoopbackListenerPhases::Failed, LoopbackListenerPhases::Cancelled>;

class LoopbackListenerError : public std::exception {
public:
    enum class Kind { invalidPort, failed, cancelled };

    static LoopbackListenerError invalidPort(quint16 port);
    static LoopbackListenerError failed(std::error_code error);
    static LoopbackListenerError cancelled();

    Kind kind() const { return m_kind; }
    quint16 port() const { return m_port; }
    std::error_code error() const { return m_error; }
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const LoopbackListenerError& other) const
    {
        return m_kind == other.m_kind && m_port == other.m_port && m_error == other.m_error;
    }

private:
    LoopbackListenerError(Kind kind, quint16 port, std::error_code error, std::string description);

    Kind m_kind;
    quint16 m_port;
    std::error_code m_error;
    std::string m_description;
};

// A TCP listener on 127.0.0.1 only, on a fixed port or one the kernel chooses. Any number of callers
// may wait for it to be ready and learn its port; each waiter is answered exactly once, by the first
// phase that settles it (ready, failed or cancelled). Failed and cancelled are final.
class LoopbackListener {
public:
    // Takes ownership of an accepted, non-blocking connection.
    using ConnectionHandler = std::function<void(int descriptor)>;
    using PhaseObserver = std::function<void(const LoopbackListenerPhase&)>;

    // What the socket reports, before it is reduced to a phase. The listener reports its own states
    // on the queue; tests report states directly to reach the cases a real socket seldom shows.
    struct SocketState {
        enum class Kind { setup, waiting, ready, failed, cancelled };
        Kind kind = Kind::setup;
        std::error_code error;
        std::optional<quint16> port; // ready only; absent when the socket could not say
    };

    // No port: the kernel chooses a free one. Port 0 throws invalidPort(0); a socket that cannot be
    // created throws std::system_error.
    explicit LoopbackListener(std::optional<quint16> port);
    ~LoopbackListener();

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Binds, listens and then accepts on `queue`, which must outlive the listener. Called once.
    void start(BridgeIOQueue& queue, ConnectionHandler onConnection, PhaseObserver onPhase = {});

    // The bound port once ready, from any thread, before or after start. Fails with
    // LoopbackListenerError::failed or ::cancelled.
    QFuture<quint16> ready();

    LoopbackListenerPhase phase() const;

    void report(const SocketState& state);

private:
    void listenOnQueue();
    void acceptPending();
    void closeSocket();
    void settle(const LoopbackListenerPhase& phase);

    std::optional<quint16> m_requestedPort;
    int m_descriptor = -1; // written on the queue once started
    BridgeIOQueue* m_queue = nullptr;
    ConnectionHandler m_onConnection;
    // Reset on the queue when the listener goes, so delayed work on the queue can tell.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    mutable std::mutex m_mutex;
    LoopbackListenerPhase m_phase;
    std::vector<QPromise<quint16>> m_waiters;
    PhaseObserver m_observer;
};

} // namespace AXFixtureBridge
