/*
 * Tracks the accessibility bus status in an atomic flag that is written only from Qt callbacks.
 * The constructor subscribes to PropertiesChanged and then sends one asynchronous Get. The reply
 * handler and the change slot both update the flag, and an invalidated property triggers a fresh
 * Get. A bus that is not connected is left untouched, and the flag stays false.
 */
#include "AccessibilityBus.h"

#include "PermissionLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace PermissionKit {

namespace {

const QString statusPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

AccessibilityBus::AccessibilityBus(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
    if (!m_bus.isConnected())
        return;
    // Subscribing before the first Get means a change made while that request is in flight is
    // still delivered.
    m_bus.connect(m_service, statusPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    refresh();
}

void AccessibilityBus::refresh()
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage message
        = QDBusMessage::createMethodCall(m_service, statusPath, propertiesInterface, QStringLiteral("Get"));
    message << statusInterface << QStringLiteral("IsEnabled");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    // The watcher is parented to this object, so a reply that arrives after the object is
    // destroyed calls nothing; deleteLater frees each watcher once its reply is handled.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(
                permissionsLog(), "accessibility bus status unavailable: %s", qUtf8Printable(reply.error().message()));
            // A failed query counts as off rather than keeping an earlier value.
            m_enabled = false;
            return;
        }
        m_enabled = reply.value().variant().toBool();
    });
}

void AccessibilityBus::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // The signal carries changes for every interface at the path, so only the status interface is
    // considered.
    if (interface != statusInterface)
        return;
    const auto found = changed.constFind(QStringLiteral("IsEnabled"));
    // A new value in the signal is used directly; an invalidated one carries no value, so it must
    // be asked for again.
    if (found != changed.constEnd())
        m_enabled = found->toBool();
    else if (invalidated.contains(QStringLiteral("IsEnabled")))
        refresh();
}

} // namespace PermissionKit
