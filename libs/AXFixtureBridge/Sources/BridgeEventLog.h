#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <mutex>
#include <vector>

namespace AXFixtureBridge {

// The events an application reports to its interface tests, numbered from 1 in the order they
// were added. Safe to use from any thread.
class BridgeEventLog {
public:
    struct Event {
        qint64 sequence = 0;
        QDateTime at;
        QString name;
        QMap<QString, QString> payload;

        bool operator==(const Event&) const = default;
    };

    // Adds an event and returns its sequence number.
    qint64 add(
        const QString& name, QMap<QString, QString> payload = {}, QDateTime at = QDateTime::currentDateTimeUtc());
    // Every event numbered above `sequence`, in order.
    std::vector<Event> since(qint64 sequence) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace AXFixtureBridge
