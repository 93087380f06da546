#include "BridgeEventLog.h"

#include <algorithm>

namespace AXFixtureBridge {

qint64 BridgeEventLog::add(const QString& name, QMap<QString, QString> payload, QDateTime at)
{
    std::lock_guard lock(m_mutex);
    const qint64 sequence = qint64(m_events.size()) + 1;
    m_events.push_back({ sequence, std::move(at), name, std::move(payload) });
    return sequence;
}

std::vector<BridgeEventLog::Event> BridgeEventLog::since(qint64 sequence) const
{
    std::lock_guard lock(m_mutex);
    // Sequence numbers are the positions plus one, so the answer is a tail of the list.
    const auto first = size_t(std::clamp<qint64>(sequence, 0, qint64(m_events.size())));
    return { m_events.begin() + qsizetype(first), m_events.end() };
}

} // namespace AXFixtureBridge
