/*
 * The keychain slot maps add and remove onto a fingerprinted keychain item. The memory slot keeps
 * one optional holder under a mutex, so that add's check and write happen as one step.
 */
#include "HalcyraLockSlot.h"

namespace HalcyraKit {

HalcyraLockAddition KeychainSessionLockSlot::add(const QByteArray& holder)
{
    const KeychainStatus status = m_item.add(
        holder, HalcyraKeychainItem::fingerprint(holder), KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    if (status == KeychainStatusCode::success)
        return HalcyraLockAdded {};
    if (status == KeychainStatusCode::duplicateItem)
        return HalcyraLockHeld { m_item.load() };
    return HalcyraLockFailed { status };
}

void KeychainSessionLockSlot::remove(const QByteArray& holder)
{
    m_item.removeIfFingerprint(HalcyraKeychainItem::fingerprint(holder));
}

HalcyraLockAddition MemoryLockSlot::add(const QByteArray& holder)
{
    std::lock_guard lock(m_mutex);
    if (m_holder)
        return HalcyraLockHeld { m_holder };
    m_holder = holder;
    return HalcyraLockAdded {};
}

void MemoryLockSlot::remove(const QByteArray& holder)
{
    std::lock_guard lock(m_mutex);
    // A different holder stays, as with the keychain fingerprint rule.
    if (m_holder == holder)
        m_holder.reset();
}

std::optional<QByteArray> MemoryLockSlot::holder() const
{
    std::lock_guard lock(m_mutex);
    return m_holder;
}

} // namespace HalcyraKit
