#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace corvia {

namespace {

Q_LOGGING_CATEGORY(instanceLog, "corvia.instance")

// Long enough for a busy instance to take the call, short enough that a hung one does not keep
// a start waiting for long before it runs on its own.
constexpr int handOverTimeout = 5000;

} // namespace

SingleInstance::SingleInstance(QString serviceName, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    if (m_owner)
        m_bus.unregisterService(m_serviceName);
    if (m_registered)
        m_bus.unregisterObject(objectPath());
}

SingleInstance::Role SingleInstance::start(const QList<QUrl>& urls)
{
    if (!m_bus.isConnected())
        return Role::alone;
    // The object is there before the name, so a start that sees the name can always call it.
    m_registered = m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    if (m_registered) {
        QDBusConnectionInterface* names = m_bus.interface();
        const auto reply = names->registerService(
            m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_owner = true;
            return Role::primary;
        }
    }
    if (handOver(urls))
        return Role::handedOver;
    qCWarning(instanceLog) << "Running on its own: the running instance could not be reached";
    return Role::alone;
}

bool SingleInstance::handOver(const QList<QUrl>& urls)
{
    QStringList texts;
    for (const QUrl& url : urls)
        texts.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(m_serviceName, objectPath(), interfaceName(), "Open");
    call << texts;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, handOverTimeout);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Open(const QStringList& urls)
{
    QList<QUrl> received;
    for (const QString& text : urls) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            received.append(url);
    }
    emit openRequested(received);
}

} // namespace corvia
