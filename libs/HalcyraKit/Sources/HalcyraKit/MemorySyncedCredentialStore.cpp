/*
 * Keeps at most one synced credential behind a single mutex, held only for the read or write of
 * that optional.
 */
#include "MemorySyncedCredentialStore.h"

namespace HalcyraKit {

std::optional<HalcyraSyncedCredential> MemorySyncedCredentialStore::load() const
{
    std::lock_guard lock(m_mutex);
    return m_credential;
}

void MemorySyncedCredentialStore::save(const HalcyraSyncedCredential& credential)
{
    std::lock_guard lock(m_mutex);
    m_credential = credential;
}

void MemorySyncedCredentialStore::remove()
{
    std::lock_guard lock(m_mutex);
    m_credential.reset();
}

void MemorySyncedCredentialStore::removeIfCredential(const QString& credential)
{
    // Compares the full credential string, where the keychain store compares its fingerprint.
    std::lock_guard lock(m_mutex);
    if (m_credential && m_credential->credential == credential)
        m_credential.reset();
}

} // namespace HalcyraKit
