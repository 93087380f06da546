#pragma once

#include <QByteArray>
#include <QFuture>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace AXFixtureBridge::Testing {

// How long a test waits for something that must happen before it calls it a hang; a slow or
// loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

// Waits for `future` while the GUI thread's event loop keeps running, as handlers that go to the
// GUI thread need.
template <typename T> T awaited(QFuture<T> future, int milliseconds = hangCeilingMilliseconds)
{
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return future.isFinished(); }, milliseconds);
    return future.result();
}

inline int connectedSocket(quint16 port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Everything the server sends until it closes, or until `timeout` passes without a byte.
inline QByteArray readToEnd(
    int descriptor, std::chrono::milliseconds timeout = std::chrono::milliseconds(hangCeilingMilliseconds))
{
    QByteArray reply;
    char chunk[65536];
    for (;;) {
        pollfd readable { descriptor, POLLIN, 0 };
        if (::poll(&readable, 1, int(timeout.count())) <= 0)
            break;
        const auto received = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (received <= 0)
            break;
        reply.append(chunk, received);
    }
    return reply;
}

// Sends `segments` with `pause` between them, optionally ends its input, and returns the reply
// (empty when the server closed without one). Runs on a thread of its own, so the GUI thread keeps
// serving handlers while it waits.
inline QByteArray exchange(quint16 port, std::vector<QByteArray> segments,
    std::chrono::milliseconds pause = std::chrono::milliseconds(0), bool endInput = false)
{
    QByteArray reply;
    std::atomic<bool> done = false;
    std::thread client([&] {
        const int descriptor = connectedSocket(port);
        if (descriptor >= 0) {
            for (size_t index = 0; index < segments.size(); ++index) {
                if (index > 0)
                    std::this_thread::sleep_for(pause);
                ::send(descriptor, segments[index].constData(), size_t(segments[index].size()), MSG_NOSIGNAL);
            }
            if (endInput)
                ::shutdown(descriptor, SHUT_WR);
            reply = readToEnd(descriptor);
            ::close(descriptor);
        }
        done = true;
    });
    // The client's read gives up at the ceiling; this waits a little longer for it to say so.
    [[maybe_unused]] const bool finished
        = QTest::qWaitFor([&] { return done.load(); }, hangCeilingMilliseconds + 10'000);
    client.join();
    return reply;
}

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs an outside program (curl, python3, jq) to completion while the event loop keeps running.
inline ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    [[maybe_unused]] const bool finished
        = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, hangCeilingMilliseconds);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

} // namespace AXFixtureBridge::Testing
