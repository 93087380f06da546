#pragma once

#include "UITestBridgeBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

// How long a test waits for a reply or a process that must come before it calls it a hang; a slow
// or loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

// Plays the interface-test runner: its own connection to the session bus, sending requests and
// collecting the replies of one application, told apart by its bus name (other test processes
// share the session bus and answer broadcast requests too).
class BridgeRunner : public QObject {
    Q_OBJECT
public:
    struct Reply {
        QString name;
        QVariantMap userInfo;
    };

    explicit BridgeRunner(QString applicationBusName);
    ~BridgeRunner() override;

    // Sends a request whose only argument is `userInfo` (values of any type).
    void send(const QString& name, const QVariantMap& userInfo);
    // Sends a request with no argument at all.
    void sendBare(const QString& name);

    // Waits, running the event loop, until the application replied to `requestId`; false after
    // `milliseconds` without a reply.
    bool waitForReply(const QString& requestId, int milliseconds = hangCeilingMilliseconds);
    // The replies to `requestId` so far.
    std::vector<Reply> repliesTo(const QString& requestId) const;

    // Runs the event loop for a while, so that a reply that should not come would have come.
    static void settle(int milliseconds = 400);

public slots:
    void received(const QDBusMessage& message);

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_applicationBusName;
    std::vector<Reply> m_replies;
};
