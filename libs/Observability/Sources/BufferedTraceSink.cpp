/*
 * emitLine truncates a line, queues it under the mutex (evicting and counting the oldest when
 * full), and schedules a drain only if none is pending. drain takes one line at a time under the
 * lock, puts a drop report in front when lines were lost, and calls the output outside the lock.
 * It clears scheduled only on finding the queue empty, still locked, so a concurrent emit is
 * either picked up by the running loop or schedules a new drain.
 */
#include "BufferedTraceSink.h"

#include <algorithm>
#include <utility>

namespace Observability {

BufferedTraceSink::BufferedTraceSink(const QString& label, int maximumPending, Output output)
    : m_maximumPending(std::max(1, maximumPending))
    , m_output(std::move(output))
    , m_queue(label)
{
}

BufferedTraceSink::~BufferedTraceSink() = default;

QByteArray BufferedTraceSink::boundedLine(const QString& line)
{
    QByteArray utf8 = line.toUtf8();
    if (utf8.size() <= maximumLineBytes)
        return utf8;
    // Decoding the cut bytes again turns a character split at the cut into one replacement
    // character instead of leaving a broken sequence in the output.
    QString kept = QString::fromUtf8(utf8.constData(), truncatedBytes);
    kept += QLatin1String(" [truncated]");
    return kept.toUtf8();
}

void BufferedTraceSink::emitLine(const QString& line)
{
    QByteArray bounded = boundedLine(line);
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        if (std::ssize(m_state.pending) >= m_maximumPending) {
            m_state.pending.pop_front();
            ++m_state.dropped;
        }
        m_state.pending.push_back(std::move(bounded));
        if (!m_state.scheduled) {
            m_state.scheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        m_queue.run([this] { drain(); });
}

void BufferedTraceSink::waitForDrained()
{
    m_queue.waitForDone();
}

void BufferedTraceSink::drain()
{
    for (;;) {
        QByteArray line;
        {
            std::lock_guard lock(m_mutex);
            if (m_state.pending.empty()) {
                m_state.scheduled = false;
                return;
            }
            line = std::move(m_state.pending.front());
            m_state.pending.pop_front();
            if (m_state.dropped > 0) {
                // The report and the line reach the output together in one call, split by a line
                // feed, and the count restarts at zero.
                line.prepend("[TestTrace] dropped=" + QByteArray::number(m_state.dropped)
                    + " older queued events because output fell behind\n");
                m_state.dropped = 0;
            }
        }
        m_output(line);
    }
}

} // namespace Observability
