#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The notifications that the interface-test runner and the application exchange, carried as
// D-Bus signals on the session bus. A notification "dev.trevik.uiTestBridge.<Name>" is the
// signal <Name> of interface "dev.trevik.uiTestBridge" at path "/dev/trevik/uiTestBridge", sent
// by anyone to everyone, with one argument of type a{sv}: the notification's user info, whose
// values are strings. A runner sends a request with, for example (one command line),
//     gdbus emit --session --object-path /dev/trevik/uiTestBridge
//         --signal dev.trevik.uiTestBridge.flushCoverageProfile "{'requestId': <'r1'>}"
// and reads the replies with dbus-monitor "interface='dev.trevik.uiTestBridge'".
namespace AXTestSupport::UITestBridgeBus {

inline const QString path = QStringLiteral("/dev/trevik/uiTestBridge");
inline const QString interface = QStringLiteral("dev.trevik.uiTestBridge");

inline const QString flushCoverageProfile = QStringLiteral("flushCoverageProfile");
inline const QString coverageProfileFlushed = QStringLiteral("coverageProfileFlushed");
inline const QString awaitMenuTrackingEnd = QStringLiteral("awaitMenuTrackingEnd");
inline const QString menuTrackingEnded = QStringLiteral("menuTrackingEnded");

// The user info of a received notification; absent when the signal carried no a{sv} argument.
using UserInfo = std::optional<QVariantMap>;
using Handler = std::function<void(const UserInfo& userInfo)>;

// Calls `handler` on the thread of `parent` (the GUI thread) for each notification `name` from
// any sender. The returned observer is the registration: it is owned by `parent`, and deleting it
// ends the registration. Null when the session bus cannot be reached.
QObject* observe(const QString& name, Handler handler, QObject* parent);

// Sends notification `name` with `userInfo` to everyone on the session bus. False when the bus
// cannot be reached.
bool post(const QString& name, const QVariantMap& userInfo);

// The string stored under `key`; absent when there is no user info, no such key, or a value of
// another type (a number is not a request identifier).
std::optional<QString> stringValue(const UserInfo& userInfo, const QString& key);

// The user info carried by a signal as this bus sends it.
UserInfo userInfoOf(const QDBusMessage& message);

// The receiving end of one registration; QtDBus delivers to slots only.
class Observer : public QObject {
    Q_OBJECT
public:
    Observer(Handler handler, QObject* parent);

public slots:
    void deliver(const QDBusMessage& message);

private:
    Handler m_handler;
};

} // namespace AXTestSupport::UITestBridgeBus
