#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

namespace PermissionKit {

// Follows whether the desktop's accessibility bus is switched on, which is what lets assistive
// tools inspect and drive applications. The status is asked once without waiting and then kept
// current from the bus's change signals, so reading it never blocks; until the first answer
// arrives, and when there is no such bus, it reads as off.
class AccessibilityBus : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityBus(const QDBusConnection& bus = QDBusConnection::sessionBus(),
        const QString& service = QStringLiteral("org.a11y.Bus"), QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled.load(); }

    // Asks the bus for the status again; the answer replaces the stored one when it arrives.
    void refresh();

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusConnection m_bus;
    QString m_service;
    std::atomic<bool> m_enabled = false;
};

} // namespace PermissionKit
