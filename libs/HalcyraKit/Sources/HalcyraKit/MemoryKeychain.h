#pragma once

#include "Keychain.h"

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

namespace HalcyraKit {

// A keychain in memory for tests, with the same semantics as the keyring: add refuses an
// existing item, update keeps the accessibility class and, without a fingerprint, the stored
// one, and remove with a fingerprint deletes only a matching item. Safe to use from any thread.
class MemoryKeychain final : public Keychain {
public:
    struct Item {
        QByteArray data;
        std::optional<QByteArray> fingerprint;
        KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;

        bool operator==(const Item&) const = default;
    };

    Read read(const KeychainItemKey& key) override;
    KeychainStatus find(const KeychainItemKey& key) override;
    KeychainStatus update(
        const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint) override;
    KeychainStatus add(const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint,
        KeychainAccessibility accessibility) override;
    KeychainStatus remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint) override;

    // From now on reads and finds (`reads`) and writes (`writes`) answer the given status and
    // change nothing, as a locked keyring does; none restores normal answers.
    void setFailures(std::optional<KeychainStatus> reads, std::optional<KeychainStatus> writes);
    // Runs once, at the start of the next add, before the add looks for an existing item: the
    // moment another process may create the item between a save's update and its add.
    void beforeNextAdd(std::function<void()> hook);

    std::optional<Item> item(const KeychainItemKey& key) const;
    std::size_t count() const;

private:
    using Address = std::tuple<QString, QString, QString, bool>;
    static Address address(const KeychainItemKey& key);

    mutable std::mutex m_mutex;
    std::map<Address, Item> m_items;
    std::optional<KeychainStatus> m_readFailure;
    std::optional<KeychainStatus> m_writeFailure;
    std::function<void()> m_beforeNextAdd;
};

} // namespace HalcyraKit
