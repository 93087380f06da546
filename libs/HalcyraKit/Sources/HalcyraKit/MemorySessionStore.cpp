/*
 * Holds the session and the signed-out flag under separate mutexes, so reading one never waits on
 * a writer of the other. The session lock's state lives in a shared MemoryLockSlot, not in this
 * object.
 */
#include "MemorySessionStore.h"

namespace HalcyraKit {

MemorySessionStore::MemorySessionStore(std::optional<StoredSession> session, bool markedSignedOut, bool markerFails)
    : m_session(std::move(session))
    , m_signedOut(markedSignedOut)
    , m_markerFails(markerFails)
{
}

std::optional<StoredSession> MemorySessionStore::load() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_session;
}

void MemorySessionStore::save(const StoredSession& session)
{
    std::lock_guard lock(m_sessionMutex);
    m_session = session;
}

// Mirrors the keychain add: while any session is stored, whatever its token, the add is refused
// with false.
bool MemorySessionStore::add(const StoredSession& session)
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session)
        return false;
    m_session = session;
    return true;
}

void MemorySessionStore::remove()
{
    std::lock_guard lock(m_sessionMutex);
    m_session.reset();
}

void MemorySessionStore::removeIfToken(const QString& token)
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session && m_session->token == token)
        m_session.reset();
}

bool MemorySessionStore::isMarkedSignedOut() const
{
    std::lock_guard lock(m_signedOutMutex);
    return m_signedOut;
}

// On refusal the flag keeps its previous value and false tells the caller nothing changed.
bool MemorySessionStore::markSignedOut(bool signedOut)
{
    std::lock_guard lock(m_signedOutMutex);
    if (signedOut && m_markerFails)
        return false;
    m_signedOut = signedOut;
    return true;
}

// A fresh HalcyraSessionLock is built for each call, so whatever carries over from lock to unlock
// lives only in the shared slot.
QFuture<HalcyraSessionLease> MemorySessionStore::lock()
{
    return HalcyraSessionLock(m_lockSlot).acquire();
}

void MemorySessionStore::unlock(const HalcyraSessionLease& lease)
{
    HalcyraSessionLock::release(*m_lockSlot, lease);
}

} // namespace HalcyraKit
