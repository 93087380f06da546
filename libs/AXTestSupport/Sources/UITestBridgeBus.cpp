/*
 * Carries the test-bridge notifications as session-bus signals. observe() subscribes an Observer
 * child of the parent, whose slot decodes each signal with userInfoOf and calls the handler.
 * post() marshals a map as the one a{sv} argument that userInfoOf expects. stringValue reads
 * request fields, treating missing or non-string values as absent.
 */
#include "UITestBridgeBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>

#include <utility>

namespace AXTestSupport::UITestBridgeBus {

Observer::Observer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

void Observer::deliver(const QDBusMessage& message)
{
    // The handler still runs when the signal has no usable argument, receiving an absent user
    // info.
    m_handler(userInfoOf(message));
}

QObject* observe(const QString& name, Handler handler, QObject* parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Returning null here leaves the caller's registration empty; the AX bridges' start() checks
    // then see them as not started.
    if (!bus.isConnected())
        return nullptr;
    auto* observer = new Observer(std::move(handler), parent);
    // The empty service string matches the signal from any sender. On failure the observer is
    // deleted so no dead child stays under parent.
    if (!bus.connect(QString(), path, interface, name, observer, SLOT(deliver(QDBusMessage)))) {
        delete observer;
        return nullptr;
    }
    return observer;
}

bool post(const QString& name, const QVariantMap& userInfo)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    // A QVariantMap marshals as a{sv}, the signature userInfoOf checks on receipt.
    signal << userInfo;
    return bus.send(signal);
}

UserInfo userInfoOf(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty() || !arguments.first().canConvert<QDBusArgument>())
        return std::nullopt;
    const auto argument = arguments.first().value<QDBusArgument>();
    // Any other signature yields absent rather than a partly converted map.
    if (argument.currentSignature() != QLatin1String("a{sv}"))
        return std::nullopt;
    return qdbus_cast<QVariantMap>(argument);
}

std::optional<QString> stringValue(const UserInfo& userInfo, const QString& key)
{
    if (!userInfo)
        return std::nullopt;
    const auto found = userInfo->constFind(key);
    // Checking the stored type means a number under the key is absent, not converted to text.
    if (found == userInfo->constEnd() || found->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace AXTestSupport::UITestBridgeBus
