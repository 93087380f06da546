/*
 * Keeps keychain items in a map keyed by service, account, access group and synchronizable flag,
 * and every call takes the one mutex. Injected read and write failures are checked before the map
 * is touched. A one-shot hook lets a test run another write in the middle of an add.
 */
#include "MemoryKeychain.h"

namespace HalcyraKit {

// The accessibility class is not part of the address, so two adds that differ only in class
// collide as duplicateItem.
MemoryKeychain::Address MemoryKeychain::address(const KeychainItemKey& key)
{
    return { key.service, key.account, key.accessGroup, key.synchronizable };
}

Keychain::Read MemoryKeychain::read(const KeychainItemKey& key)
{
    std::lock_guard lock(m_mutex);
    // An injected read failure wins even when the item exists.
    if (m_readFailure)
        return { *m_readFailure, std::nullopt };
    const auto found = m_items.find(address(key));
    if (found == m_items.end())
        return { KeychainStatusCode::itemNotFound, std::nullopt };
    return { KeychainStatusCode::success, found->second.data };
}

KeychainStatus MemoryKeychain::find(const KeychainItemKey& key)
{
    std::lock_guard lock(m_mutex);
    if (m_readFailure)
        return *m_readFailure;
    return m_items.contains(address(key)) ? KeychainStatusCode::success : KeychainStatusCode::itemNotFound;
}

KeychainStatus MemoryKeychain::update(
    const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint)
{
    std::lock_guard lock(m_mutex);
    if (m_writeFailure)
        return *m_writeFailure;
    const auto found = m_items.find(address(key));
    if (found == m_items.end())
        return KeychainStatusCode::itemNotFound;
    found->second.data = data;
    // Without a fingerprint the stored one is kept: an item saved with fingerprint F and updated
    // with none still holds F, so a later remove(F) still deletes it.
    if (fingerprint)
        found->second.fingerprint = fingerprint;
    return KeychainStatusCode::success;
}

KeychainStatus MemoryKeychain::add(const KeychainItemKey& key, const QByteArray& data,
    const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility)
{
    // The hook is swapped out under the mutex so it runs at most once even if two adds race. It is
    // called unlocked because it may call back into this keychain, and std::mutex is not
    // recursive.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        std::swap(hook, m_beforeNextAdd);
    }
    // Outside the mutex: the hook writes through this keychain as another process would.
    if (hook)
        hook();
    std::lock_guard lock(m_mutex);
    if (m_writeFailure)
        return *m_writeFailure;
    // try_emplace never overwrites, so an item the hook just created makes this add answer
    // duplicateItem.
    const bool inserted = m_items.try_emplace(address(key), Item { data, fingerprint, accessibility }).second;
    return inserted ? KeychainStatusCode::success : KeychainStatusCode::duplicateItem;
}

KeychainStatus MemoryKeychain::remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint)
{
    std::lock_guard lock(m_mutex);
    if (m_writeFailure)
        return *m_writeFailure;
    const auto found = m_items.find(address(key));
    // Given a fingerprint, an item holding a different one, or none, is left in place and reported
    // as itemNotFound.
    if (found == m_items.end() || (fingerprint && found->second.fingerprint != fingerprint))
        return KeychainStatusCode::itemNotFound;
    m_items.erase(found);
    return KeychainStatusCode::success;
}

void MemoryKeychain::setFailures(std::optional<KeychainStatus> reads, std::optional<KeychainStatus> writes)
{
    std::lock_guard lock(m_mutex);
    m_readFailure = reads;
    m_writeFailure = writes;
}

void MemoryKeychain::beforeNextAdd(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeNextAdd = std::move(hook);
}

// Inspection for tests: returns a copy of the item and ignores the injected failures.
std::optional<MemoryKeychain::Item> MemoryKeychain::item(const KeychainItemKey& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_items.find(address(key));
    if (found == m_items.end())
        return std::nullopt;
    return found->second;
}

std::size_t MemoryKeychain::count() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

} // namespace HalcyraKit
