/*
 * Serves HTTP/1.1 on an ephemeral loopback port for tests: an accept thread gives each connection
 * its own worker, which parses each request (headers to the blank line, then a Content-Length
 * body), records it under m_lock, asks the handler for a Reply and writes it, possibly delayed,
 * cut short or dropped. Keep-alive mode loops over further requests on one connection. The
 * destructor raises the stop flag, joins the acceptor, closes the listener and joins every worker.
 */
#include "HTTPTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <stdexcept>

namespace HTTPKit {
namespace {

int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("test server: no socket");
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

void sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE,
        // which would end the test process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return; // the client has gone, for instance after its time-out
        sent += n;
    }
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

HTTPTestServer::HTTPTestServer(Handler handler, Connections connections)
    : m_handler(std::move(handler))
    , m_connectionMode(connections)
{
    m_listener = listenOnLoopback(m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HTTPTestServer::~HTTPTestServer()
{
    m_stopping = true;
    // Joined before the listener is closed, so the loop never polls a closed descriptor, and
    // m_workers stops growing before it is walked below.
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread& worker : m_workers)
        worker.join();
}

QString HTTPTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::vector<HTTPTestServer::Request> HTTPTestServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

int HTTPTestServer::unusedPort()
{
    int port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

QByteArray HTTPTestServer::gzip(const QByteArray& plain)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the largest possible output, so one deflate call with Z_FINISH ends the
    // stream; the buffer is then cut to total_out.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray HTTPTestServer::gzipBomb(qint64 inflatedSize)
{
    // Each member inflates to at most 16 MiB of zeros, so one compressed member is reused; 40 MiB
    // gives two full members and one of 8 MiB.
    constexpr qint64 memberSize = 16 * 1024 * 1024;
    const QByteArray fullMember = gzip(QByteArray(memberSize, '\0'));
    QByteArray bomb;
    for (qint64 left = inflatedSize; left > 0; left -= memberSize)
        bomb += left >= memberSize ? fullMember : gzip(QByteArray(qsizetype(left), '\0'));
    return bomb;
}

void HTTPTestServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd waiting { m_listener, POLLIN, 0 };
        // The 50 ms timeout lets the loop see m_stopping; a timeout or a poll error just goes
        // round again.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_connections;
        std::lock_guard lock(m_lock);
        m_workers.emplace_back([this, client] {
            serve(client);
            ::close(client);
        });
    }
}

void HTTPTestServer::serve(int fd)
{
    QByteArray data;
    char buffer[16 * 1024];
    // Waits for data up to the hang ceiling (a client on a loaded machine may pause for seconds
    // within one request), and gives up as soon as the server stops, so that a client keeping an
    // idle connection open never holds up the server's end.
    const auto receive = [&] {
        pollfd readable { fd, POLLIN, 0 };
        int waited = 0;
        // Polls in 50 ms steps until data arrives, the server stops or the ceiling is reached;
        // POLLHUP or POLLERR still let recv run, so a closed peer ends the worker.
        while (::poll(&readable, 1, 50) == 0 && !m_stopping && (waited += 50) < testHangCeilingMilliseconds) { }
        if (!(readable.revents & (POLLIN | POLLHUP | POLLERR)))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, n);
        return true;
    };
    const bool keepAlive = m_connectionMode == Connections::keepAlive;
    do {
        qsizetype headerEnd = -1;
        // data may already hold the start of the next request, kept from the previous round.
        while ((headerEnd = data.indexOf("\r\n\r\n")) < 0)
            if (!receive())
                return;

        Request request;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()].append(lines[i].mid(colon + 1).trimmed());
        }
        // Only Content-Length framing is read: without that header the value is 0 and the body
        // empty.
        const qsizetype length = request.header("content-length").toLongLong();
        // The 4 skips the CRLFCRLF: with headerEnd 100 and length 10 the loop waits for 114 bytes.
        while (data.size() - headerEnd - 4 < length)
            if (!receive())
                return;
        request.body = data.mid(headerEnd + 4, length);
        data.remove(0, headerEnd + 4 + length);
        {
            std::lock_guard lock(m_lock);
            // Recorded before the handler runs, so a request whose reply is dropped or delayed is
            // still listed by requests().
            m_requests.push_back(request);
        }

        const Reply reply = m_handler(request);
        for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !m_stopping;
             waited += std::chrono::milliseconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (reply.dropConnection)
            return;

        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
        // Always the full body's length, so a reply cut short below leaves the client an
        // incomplete body.
        response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        response += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            response += name + ": " + value + "\r\n";
        // A non-negative bodyBytesBeforeDrop sends the head and that many body bytes, then closes
        // the connection.
        if (reply.bodyBytesBeforeDrop >= 0) {
            sendAll(fd, response + "\r\n" + reply.body.left(reply.bodyBytesBeforeDrop));
            return;
        }
        response += "\r\n" + reply.body;
        sendAll(fd, response);
    } while (keepAlive && !m_stopping);
}

} // namespace HTTPKit
