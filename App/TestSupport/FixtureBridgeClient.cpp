/*
 * Loopback helpers for tests that drive a fixture bridge. They pick a free port by trying to bind
 * it, and send one HTTP request from a worker thread while the calling thread keeps its Qt event
 * loop running. The reply is then read back as status, body and JSON.
 */
#include "FixtureBridgeClient.h"

#include "HTTPClient.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvia::testing {

quint16 unusedLoopbackPort()
{
    // Starts at a per-process offset so that test processes with different pids tend to probe
    // different ports; for example, pid 12345 starts at 22345.
    static quint16 next = quint16(20000 + ::getpid() % 10000);
    for (;;) {
        const quint16 port = next;
        // Wraps from 32000 back to 20000, so probing keeps cycling through that range until a bind
        // succeeds.
        next = next >= 32000 ? 20000 : quint16(next + 1);
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful bind means nothing holds the port now; the socket is closed at once so that
        // the bridge can bind the port itself.
        const bool unused = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(descriptor);
        if (unused)
            return port;
    }
}

nlohmann::json BridgeReply::json() const
{
    // Parses with exceptions off, so a malformed body never throws here.
    return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
}

std::string BridgeReply::error() const
{
    const auto fields = json();
    // A reply that is not a JSON object, a discarded parse included, gives the empty string.
    return fields.is_object() ? fields.value("error", std::string()) : std::string();
}

BridgeReply sendToBridge(quint16 port, const QString& target, std::optional<QByteArray> body)
{
    HTTPKit::HTTPClientOptions options;
    options.useProxies = false;
    options.timeout = std::chrono::seconds(60);
    // Room for the large assets the benchmarks serve.
    options.maximumBodySize = 64 << 20;
    const HTTPKit::HTTPClient client(options);
    HTTPKit::HTTPRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target);
    request.body = std::move(body);
    HTTPKit::HTTPResult result;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        result = client.send(request);
        done = true;
        // Wakes the GUI thread's wait below.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Rechecks done after every wake, so an unrelated event that arrives before the worker
    // finishes only loops again.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Runs only once done is set, so the join returns promptly and result is no longer being
    // written.
    sender.join();
    const auto* response = std::get_if<HTTPKit::HTTPResponse>(&result);
    // When the request failed, the result holds no HTTPResponse and the reply keeps status 0 and
    // an empty body.
    if (!response)
        return {};
    return { response->status, response->body.value_or(QByteArray()) };
}

} // namespace corvia::testing
