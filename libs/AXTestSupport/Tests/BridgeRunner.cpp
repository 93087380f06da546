/*
 * Implements the runner side of the bridge tests. The constructor opens a private session-bus
 * connection under a unique name and subscribes to the two reply signals before anything is sent.
 * send and sendBare emit signals on the bridge path and interface. While waitForReply or settle
 * pump the event loop, received appends each reply from the application's bus name to m_replies.
 * repliesTo then scans that list by each reply's "requestId" string, and the destructor drops the
 * named connection.
 */
#include "BridgeRunner.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

using namespace AXTestSupport;

namespace {

QDBusConnection connectRunner(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

// A fresh id per runner gives each one its own connection, even with several runners in one
// process, and the destructor can close it by the same name.
BridgeRunner::BridgeRunner(QString applicationBusName)
    : m_connectionName(QStringLiteral("runner-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_bus(connectRunner(m_connectionName))
    , m_applicationBusName(std::move(applicationBusName))
{
    // The empty service subscribes to these signals from every sender; received does the filtering
    // by application.
    for (const auto& name : { UITestBridgeBus::coverageProfileFlushed, UITestBridgeBus::menuTrackingEnded })
        m_bus.connect(
            QString(), UITestBridgeBus::path, UITestBridgeBus::interface, name, this, SLOT(received(QDBusMessage)));
    // A round trip puts the match rules in place before the first request goes out.
    m_bus.interface()->isServiceRegistered(m_bus.baseService());
}

BridgeRunner::~BridgeRunner()
{
    // Closes the connection the constructor opened under m_connectionName.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void BridgeRunner::send(const QString& name, const QVariantMap& userInfo)
{
    QDBusMessage signal = QDBusMessage::createSignal(UITestBridgeBus::path, UITestBridgeBus::interface, name);
    signal << userInfo;
    m_bus.send(signal);
}

void BridgeRunner::sendBare(const QString& name)
{
    m_bus.send(QDBusMessage::createSignal(UITestBridgeBus::path, UITestBridgeBus::interface, name));
}

void BridgeRunner::received(const QDBusMessage& message)
{
    // Other processes on the shared bus may answer broadcast requests too; only the unique name
    // given at construction counts.
    if (message.service() != m_applicationBusName)
        return;
    // A message whose arguments give no map is still kept, with an empty map. Its missing
    // "requestId" then reads as an empty string, so repliesTo(QString()) would return it.
    m_replies.push_back({ message.member(), UITestBridgeBus::userInfoOf(message).value_or(QVariantMap()) });
}

std::vector<BridgeRunner::Reply> BridgeRunner::repliesTo(const QString& requestId) const
{
    std::vector<Reply> found;
    // Replies are never removed, so a request id stays matched once any reply to it has arrived.
    for (const auto& reply : m_replies)
        if (reply.userInfo.value(QStringLiteral("requestId")).toString() == requestId)
            found.push_back(reply);
    return found;
}

bool BridgeRunner::waitForReply(const QString& requestId, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Each round handles events for up to 20 ms and then sleeps 2 ms. The deadline is checked only
    // while nothing has arrived, so a reply already present returns true even after expiry.
    while (repliesTo(requestId).empty()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void BridgeRunner::settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // Unlike waitForReply, this always runs the full time, whatever arrives.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}
