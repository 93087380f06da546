#pragma once

#include "PreviousSessionState.h"
#include "skerrow_crash.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace SkerrowKit {

// Milliseconds since 1970 of `date` as the crash files store them; 0 for dates before 1970 or
// an invalid date.
std::uint64_t crashWallMilliseconds(const QDateTime& date);

// The live session state record in its shared mapping. Every read or write goes through
// `withRecord`, under the object's lock; callers write the record's fields directly.
class SessionStateFile {
public:
    explicit SessionStateFile(swc_state* record);

    template <typename Body> decltype(auto) withRecord(Body&& body)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Body>(body)(*m_record);
    }

    // A copy of the live record as values (taken under the lock).
    PreviousSessionState snapshot();

    // Asks the system to write the mapping back, without waiting. Call with the lock released.
    void flush();

    // Records a call to exit while the session had not announced its termination (the last
    // call wins), then flushes. Meant for the process exit handler.
    void recordExit();

    // The previous launch's record from its file; none when it is unreadable, too short, or not
    // a version-1 state record.
    static std::optional<PreviousSessionState> readPrevious(const QString& path);

private:
    std::mutex m_mutex;
    swc_state* const m_record;
};

} // namespace SkerrowKit
