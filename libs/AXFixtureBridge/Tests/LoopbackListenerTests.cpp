/*
 * Tests LoopbackListener, which binds a TCP socket on IPv4 loopback, runs on a BridgeIOQueue and
 * passes each accepted descriptor to a callback that must close it. ready() hands out futures that
 * settle once with the port or with a LoopbackListenerError. Sockets are driven through the phases
 * setup, waiting, ready, failed and cancelled by calls to report(), which the tests also make
 * directly without a socket. An optional observer receives each phase.
 */
#include "BridgeIOQueue.h"
#include "BridgeTestClient.h"
#include "LoopbackListener.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace AXFixtureBridge;
using namespace AXFixtureBridge::Testing;
using namespace LoopbackListenerPhases;
using Kind = LoopbackListener::SocketState::Kind;

namespace {

// An error of a failed future, or nothing when it holds a port.
std::optional<LoopbackListenerError> failureOf(QFuture<quint16> future)
{
    // result() rethrows the exception the future was failed with, and it is caught here as
    // LoopbackListenerError.
    try {
        awaited(future);
    } catch (const LoopbackListenerError& error) {
        return error;
    }
    return std::nullopt;
}

// A port another socket holds without address reuse, so binding it fails.
struct OccupiedPort {
    // Bound to port 0 on loopback so the system picks a free port, which getsockname then reads
    // back; listening keeps the port held for the object's lifetime.
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    OccupiedPort()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(descriptor, 1);
        socklen_t length = sizeof address;
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~OccupiedPort() { ::close(descriptor); }
};

TEST(LoopbackListenerTests, PortZeroIsInvalid)
{
    try {
        // An explicit 0 throws at construction; nullopt is the way to let the system choose.
        LoopbackListener listener(quint16(0));
        FAIL() << "port 0 was accepted";
    } catch (const LoopbackListenerError& error) {
        EXPECT_EQ(error, LoopbackListenerError::invalidPort(0));
        EXPECT_STREQ(error.what(), "invalid port 0");
    }
}

TEST(LoopbackListenerTests, AWaiterFromBeforeStartLearnsTheChosenPort)
{
    BridgeIOQueue queue("test-listener");
    LoopbackListener listener(std::nullopt);
    // A future taken before start() stays open until the listener binds.
    auto early = listener.ready();
    EXPECT_FALSE(early.isFinished());
    std::atomic<int> connections = 0;
    // The callback runs on the queue's thread, hence the atomic counter; it owns the descriptor
    // and closes it.
    listener.start(queue, [&](int descriptor) {
        ++connections;
        ::close(descriptor);
    });
    const quint16 port = awaited(early);
    EXPECT_NE(port, 0);
    EXPECT_EQ(awaited(listener.ready()), port) << "a later caller is answered at once with the same port";

    const int client = connectedSocket(port);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return connections == 1; }, hangCeilingMilliseconds));
    EXPECT_EQ(connections, 1);
    ::close(client);
}

TEST(LoopbackListenerTests, WaitersFailTogetherWhenThePortIsTaken)
{
    OccupiedPort occupied;
    BridgeIOQueue queue("test-listener");
    LoopbackListener listener(occupied.port);
    // Three waiters taken before start(); all must fail with the same address-in-use error.
    std::vector<QFuture<quint16>> waiters { listener.ready(), listener.ready(), listener.ready() };
    std::vector<LoopbackListenerPhase> observed;
    std::mutex observedMutex;
    // The observer runs on the queue's thread, so the mutex guards the vector that the test thread
    // reads later.
    listener.start(
        queue, [](int descriptor) { ::close(descriptor); },
        [&](const LoopbackListenerPhase& phase) {
            std::lock_guard lock(observedMutex);
            observed.push_back(phase);
        });
    const auto expected = LoopbackListenerError::failed(std::make_error_code(std::errc::address_in_use));
    for (auto& waiter : waiters)
        EXPECT_EQ(failureOf(waiter), expected);
    EXPECT_EQ(failureOf(listener.ready()), expected) << "a fourth caller fails at once";
    EXPECT_STREQ(expected.what(),
        ("the loopback listener failed: " + std::make_error_code(std::errc::address_in_use).message()).c_str());

    // Failed is final: a later cancel neither changes the phase nor reaches the observer.
    listener.report({ Kind::cancelled, {}, {} });
    EXPECT_EQ(listener.phase(), LoopbackListenerPhase(Failed { std::make_error_code(std::errc::address_in_use) }));
    std::lock_guard lock(observedMutex);
    // The observer saw exactly one phase, the failure; the later cancel did not reach it.
    EXPECT_EQ(observed.size(), 1u);
}

TEST(LoopbackListenerTests, SettlesWaitersOnlyOnPhasesWithAnOutcome)
{
    const auto unreachable = std::make_error_code(std::errc::network_unreachable);
    // The states in each row are reported in order, and only the last must settle the waiter. A
    // waiting state with an error leaves it open, and a ready state with no port fails with
    // address_not_available. Cancelled stays final even when ready follows. After ready, a later
    // waiting state moves the phase back while the waiter keeps its port.
    const struct {
        const char* name;
        std::vector<LoopbackListener::SocketState> states;
        std::optional<quint16> port;
        std::optional<LoopbackListenerError> error;
        LoopbackListenerPhase phase;
    } cases[] = {
        { "waiting, then ready",
            { { Kind::setup, {}, {} }, { Kind::waiting, unreachable, {} }, { Kind::ready, {}, 4242 } }, 4242,
            std::nullopt, Ready { 4242 } },
        { "ready without a port fails", { { Kind::ready, {}, std::nullopt } }, std::nullopt,
            LoopbackListenerError::failed(std::make_error_code(std::errc::address_not_available)),
            Failed { std::make_error_code(std::errc::address_not_available) } },
        { "cancelled before ready", { { Kind::cancelled, {}, {} }, { Kind::ready, {}, 1 } }, std::nullopt,
            LoopbackListenerError::cancelled(), Cancelled {} },
        { "ready is not final", { { Kind::ready, {}, 7 }, { Kind::waiting, unreachable, {} } }, 7, std::nullopt,
            Waiting { unreachable } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackListener listener(std::nullopt);
        auto waiter = listener.ready();
        // Every state but the last is reported here, checking that setup and waiting states leave
        // the waiter open.
        for (size_t index = 0; index + 1 < c.states.size(); ++index) {
            listener.report(c.states[index]);
            if (c.states[index].kind == Kind::setup || c.states[index].kind == Kind::waiting) {
                EXPECT_FALSE(waiter.isFinished());
            }
        }
        listener.report(c.states.back());
        ASSERT_TRUE(waiter.isFinished());
        if (c.port) {
            EXPECT_EQ(waiter.result(), *c.port);
        } else {
            EXPECT_EQ(failureOf(waiter), c.error);
        }
        EXPECT_EQ(listener.phase(), c.phase);
    }
}

TEST(LoopbackListenerTests, ListensOnIPv4LoopbackOnly)
{
    BridgeIOQueue queue("test-listener");
    LoopbackListener listener(std::nullopt);
    listener.start(queue, [](int descriptor) { ::close(descriptor); });
    const quint16 port = awaited(listener.ready());

    const auto sockets
        = runTool(QStringLiteral("ss"), { QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(port) });
    ASSERT_EQ(sockets.exitCode, 0) << sockets.errors.constData();
    const auto lines = sockets.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << sockets.output.constData();
    EXPECT_TRUE(lines[0].contains("127.0.0.1:" + QByteArray::number(port))) << lines[0].constData();

    const auto ipv6 = runTool(QStringLiteral("curl"),
        { QStringLiteral("-sS"), QStringLiteral("--max-time"), QString::number(hangCeilingMilliseconds / 2000),
            QStringLiteral("http://[::1]:%1/health").arg(port) });
    // curl's exit code 7 is its failure to connect, which here means nothing listens on [::1].
    EXPECT_EQ(ipv6.exitCode, 7) << "curl reports the connection refused: " << ipv6.errors.constData();
}

} // namespace
