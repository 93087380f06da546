#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvia {

// One running instance per user: the first start owns a name on the D-Bus session bus, and a
// later start hands what it was asked to open to that instance and exits. Without a session
// bus every start runs on its own.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexlo.corvia.Instance")
public:
    static QString objectPath() { return QStringLiteral("/com/vexlo/corvia/Instance"); }
    static QString interfaceName() { return QStringLiteral("com.vexlo.corvia.Instance"); }

    enum class Role {
        // This process owns the name: it runs the application and receives later starts.
        primary,
        // Another process owns the name and took this start's URLs: this process exits.
        handedOver,
        // No session bus, or the name could be neither owned nor reached: run alone.
        alone,
    };

    // `serviceName` is the bus name (the application identifier).
    explicit SingleInstance(
        QString serviceName, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or hands `urls` to its owner when another process holds it.
    Role start(const QList<QUrl>& urls);

public slots:
    // Called over the bus by a later start with the URLs it was asked to open (possibly none).
    Q_SCRIPTABLE void Open(const QStringList& urls);

signals:
    // A later start asked this instance to open these (an empty list asks only to come forward).
    void openRequested(const QList<QUrl>& urls);

private:
    bool handOver(const QList<QUrl>& urls);

    QString m_serviceName;
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_owner = false;
};

} // namespace corvia
