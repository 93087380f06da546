#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace HTTPKit {

// How long a test waits for something that must happen (an answer, a file, another process)
// before it calls it a hang: a slow or loaded machine never takes this long. Shared by the tests
// of every library that links this support.
inline constexpr std::chrono::milliseconds testHangCeiling { 120'000 };
inline constexpr int testHangCeilingMilliseconds = int(testHangCeiling.count());

// A small HTTP/1.1 server on 127.0.0.1 for the tests of HTTP clients: it listens on a free port,
// answers every request on its own thread with what the handler returns, and records what it
// received. Each connection carries one exchange and is then closed, unless the server keeps
// connections alive, when a connection carries exchanges until the client closes it.
class HTTPTestServer {
public:
    enum class Connections { closeAfterEachExchange, keepAlive };

    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QList<QByteArray>> headers; // lower-case names
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name).value(0); }
    };

    struct Reply {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers {};
        QByteArray body {};
        std::chrono::milliseconds delay { 0 }; // waited before anything is sent
        bool dropConnection = false; // close the connection, after the delay, without answering
        // At zero or more: the connection closes after the head and this many bytes of the body,
        // while the head announces the whole body.
        qsizetype bodyBytesBeforeDrop = -1;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit HTTPTestServer(Handler handler, Connections connections = Connections::closeAfterEachExchange);
    ~HTTPTestServer();

    HTTPTestServer(const HTTPTestServer&) = delete;
    HTTPTestServer& operator=(const HTTPTestServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString& path = QString()) const;

    std::vector<Request> requests() const;
    // Connections accepted so far, including ones that sent no complete request.
    int connectionCount() const { return m_connections.load(); }

    // A port on 127.0.0.1 on which nothing listens (bound once, then released).
    static int unusedPort();

    // `plain` as one gzip member, as a server sends a body with "Content-Encoding: gzip".
    static QByteArray gzip(const QByteArray& plain);
    // A gzip body of about a thousandth of `inflatedSize` that inflates to `inflatedSize` zero
    // bytes: members of 16 MiB each, the last one shorter.
    static QByteArray gzipBomb(qint64 inflatedSize);

private:
    void acceptLoop();
    void serve(int socket);

    Handler m_handler;
    Connections m_connectionMode;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_connections = 0;
    mutable std::mutex m_lock;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace HTTPKit
