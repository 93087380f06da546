#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace SkerrowKit {

// One diagnostics session: its identifier names the session's journal file.
struct Session {
    // Lower-case version-7 identifier made at `startedAt`.
    QString id;
    QDateTime startedAt;
    // Events recorded so far; the next event gets sequence + 1.
    std::int64_t sequence = 0;
    std::int64_t eventCount = 0;

    static Session start(const QDateTime& now);
    // Counts one event that passed the event rules and returns its sequence number.
    std::int64_t recordEvent();
    // Milliseconds since the start, truncated; 0 when the clock went back.
    std::int64_t durationMilliseconds(const QDateTime& now) const;
};

// The running session and the background moment that may expire it.
struct SessionTracker {
    Session current;
    std::optional<QDateTime> backgroundedAt;
    std::chrono::milliseconds timeout { std::chrono::seconds(1800) };

    SessionTracker(const QDateTime& now, std::chrono::milliseconds timeout);

    // Starts a new session at `now` (the caller then opens its journal file).
    void startSession(const QDateTime& now);
    void enterBackground(const QDateTime& now);
    // True when a background moment is set and the time since it reached the timeout.
    bool expiredAt(const QDateTime& now) const;
    // True when the time in the background reached the timeout; a new session has then started.
    bool enterForeground(const QDateTime& now);
};

} // namespace SkerrowKit
