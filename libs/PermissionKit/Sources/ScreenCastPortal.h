#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>

namespace PermissionKit {

// Screen capture on a Wayland desktop goes through the desktop portal, which asks the user to
// pick a screen or window. A request walks the portal's three steps (create a session, select
// sources, start); when the user agrees, capture counts as granted for the rest of this process
// and the session, which was only needed for the consent, is closed again. No step waits: each
// answer arrives as the portal's Response signal.
class ScreenCastPortal : public QObject {
    Q_OBJECT
public:
    explicit ScreenCastPortal(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    bool isGranted() const { return m_granted.load(); }

    // Starts the consent dialog, unless one is already open or capture is granted.
    void request();

    // Whether the session is a Wayland one, judged from XDG_SESSION_TYPE and WAYLAND_DISPLAY.
    static bool isWaylandSession();

private slots:
    void response(uint code, const QVariantMap& results);

private:
    enum class Step { idle, creating, selecting, starting };

    void call(Step step, const QString& method, QVariantList arguments, QVariantMap options);
    void stopListening();
    void finish();

    QDBusConnection m_bus;
    Step m_step = Step::idle;
    QString m_requestPath;
    QString m_session;
    int m_tokens = 0;
    std::atomic<bool> m_granted = false;
};

} // namespace PermissionKit
