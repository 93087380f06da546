#pragma once

#include "SerialQueue.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>

namespace Observability {

// A bounded, never-blocking queue in front of one trace output. Emitting takes one lock and at
// most one dispatch; a private serial queue writes the lines one at a time, in emit order, and
// the output itself runs outside the lock. When the output falls behind, the oldest queued lines
// are dropped and the next line written is preceded by a report of how many were lost.
class BufferedTraceSink final {
public:
    // Writes one finished line, given as UTF-8 without its line feed. Called only on the sink's
    // queue, never twice at the same time.
    using Output = std::function<void(const QByteArray& utf8Line)>;

    // Lines longer than this many UTF-8 bytes are cut to `truncatedBytes` and marked.
    static constexpr qsizetype maximumLineBytes = 4096;
    static constexpr qsizetype truncatedBytes = 4000;

    // `maximumPending` is the number of lines that may wait for the output; values below 1 are
    // taken as 1.
    BufferedTraceSink(const QString& label, int maximumPending, Output output);
    ~BufferedTraceSink();

    BufferedTraceSink(const BufferedTraceSink&) = delete;
    BufferedTraceSink& operator=(const BufferedTraceSink&) = delete;

    // Queues `line` and returns without waiting for the output; callable from any thread. A line
    // of more than 4096 UTF-8 bytes keeps its first 4000 bytes (a character cut in the middle
    // becomes one U+FFFD) followed by " [truncated]". (Not called `emit`: Qt defines that as a
    // macro.)
    void emitLine(const QString& line);

    // Blocks until every line queued so far has been handed to the output. For tests and for
    // orderly shutdown; emitting never needs it.
    void waitForDrained();

    int maximumPending() const { return m_maximumPending; }

    // The line as it will be queued: UTF-8, cut to the size limit.
    static QByteArray boundedLine(const QString& line);

private:
    void drain();

    struct State {
        std::deque<QByteArray> pending;
        int dropped = 0;
        bool scheduled = false;
    };

    std::mutex m_mutex;
    State m_state;
    const int m_maximumPending;
    const Output m_output;
    // Declared last so that it is destroyed first: its destructor lets a running drain finish
    // while the state and the output it uses still exist.
    Platform::SerialQueue m_queue;
};

} // namespace Observability
