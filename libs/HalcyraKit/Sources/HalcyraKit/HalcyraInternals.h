#pragma once

// Shared by the files that implement the account object, and by nothing else.

#include "Halcyra.h"

#include "UnifiedLog.h"

namespace HalcyraKit {

namespace HalcyraInternals {

// What the service calls this computer when it signs in.
inline const QString deviceName = QStringLiteral("Mac");

inline const QLoggingCategory& sessionLog()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.halcyra"), QStringLiteral("session"));
}

// Counts a background task as running for as long as its frame lives.
class RunningTask {
public:
    explicit RunningTask(int& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~RunningTask() { --m_count; }
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;

private:
    int& m_count;
};

} // namespace HalcyraInternals

// A flag, not a counter: when two operations overlap, the first to end lowers it.
class Halcyra::WorkingScope {
public:
    explicit WorkingScope(Halcyra& halcyra)
        : m_halcyra(halcyra)
    {
        m_halcyra.setWorking(true);
    }
    ~WorkingScope() { m_halcyra.setWorking(false); }
    WorkingScope(const WorkingScope&) = delete;
    WorkingScope& operator=(const WorkingScope&) = delete;

private:
    Halcyra& m_halcyra;
};

} // namespace HalcyraKit
