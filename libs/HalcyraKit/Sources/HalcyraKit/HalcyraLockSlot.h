#pragma once

#include "HalcyraKeychainItem.h"

#include <QByteArray>

#include <mutex>
#include <optional>
#include <variant>

namespace HalcyraKit {

// What writing a holder into a lock slot gave.
// The slot was free and now holds the given bytes.
struct HalcyraLockAdded {
    bool operator==(const HalcyraLockAdded&) const = default;
};
// The slot holds another holder: its bytes, or none when they cannot be read.
struct HalcyraLockHeld {
    std::optional<QByteArray> holder;
    bool operator==(const HalcyraLockHeld&) const = default;
};
// The write failed for another reason, with the keychain's status.
struct HalcyraLockFailed {
    KeychainStatus status = 0;
    bool operator==(const HalcyraLockFailed&) const = default;
};
using HalcyraLockAddition = std::variant<HalcyraLockAdded, HalcyraLockHeld, HalcyraLockFailed>;

// Where the session lock's holder is written. Exclusion rests on add being atomic.
class HalcyraLockSlot {
public:
    virtual ~HalcyraLockSlot() = default;
    // Writes `holder` when the slot is free.
    virtual HalcyraLockAddition add(const QByteArray& holder) = 0;
    // Frees the slot only while it holds exactly `holder`.
    virtual void remove(const QByteArray& holder) = 0;
};

// The production slot: one keychain item whose fingerprint is the SHA-256 digest of the holder
// bytes, so removing deletes only that holder's item.
class KeychainSessionLockSlot final : public HalcyraLockSlot {
public:
    explicit KeychainSessionLockSlot(HalcyraKeychainItem item)
        : m_item(std::move(item))
    {
    }

    HalcyraLockAddition add(const QByteArray& holder) override;
    void remove(const QByteArray& holder) override;

    const HalcyraKeychainItem& item() const { return m_item; }

private:
    HalcyraKeychainItem m_item;
};

// A slot in memory, for the test double of the session store. It never fails.
class MemoryLockSlot final : public HalcyraLockSlot {
public:
    HalcyraLockAddition add(const QByteArray& holder) override;
    void remove(const QByteArray& holder) override;

    std::optional<QByteArray> holder() const;

private:
    mutable std::mutex m_mutex;
    std::optional<QByteArray> m_holder;
};

} // namespace HalcyraKit
