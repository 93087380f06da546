#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace HalcyraKit {

// A keychain status: 0 for success, a negative number for each way a call can fail. The values
// are shared with the maker's apps on other systems, so the three that callers act on keep the
// numbers those apps use.
using KeychainStatus = qint32;

namespace KeychainStatusCode {
constexpr KeychainStatus success = 0;
constexpr KeychainStatus itemNotFound = -25300;
constexpr KeychainStatus duplicateItem = -25299;
// The keyring holding the item is locked; nothing is unlocked on the user's behalf.
constexpr KeychainStatus interactionNotAllowed = -25308;
// No keyring service answers (none runs, or it did not answer in time), or it has no keyring
// to create items in.
constexpr KeychainStatus notAvailable = -25291;
// The lock file that makes writes atomic across processes could not be opened or locked.
constexpr KeychainStatus lockFileFailed = -36;
} // namespace KeychainStatusCode

// Who may read an item and whether it may leave the device. Linux has no notion of "after
// first unlock": the class is recorded with the item so every app of the maker sees the same
// item description, and the item is readable whenever its keyring is unlocked.
enum class KeychainAccessibility { afterFirstUnlock, afterFirstUnlockThisDeviceOnly };

// The address of one item: two items differ when any of the four differ, so a synchronizable
// item and a local one with the same service, account and group are two items.
struct KeychainItemKey {
    QString service;
    QString account;
    QString accessGroup;
    bool synchronizable = false;

    bool operator==(const KeychainItemKey&) const = default;
};

// The store of secret items behind HalcyraKeychainItem. Each call is synchronous and sees
// other processes' writes at once; nothing is cached. Implementations: the user's Secret
// Service keyring (system()) and MemoryKeychain for tests.
class Keychain {
public:
    struct Read {
        KeychainStatus status = KeychainStatusCode::itemNotFound;
        // The item's data when status is success; it may be empty.
        std::optional<QByteArray> data;
    };

    virtual ~Keychain() = default;

    // The data of the item at `key`.
    virtual Read read(const KeychainItemKey& key) = 0;
    // success when the item at `key` is there and readable.
    virtual KeychainStatus find(const KeychainItemKey& key) = 0;
    // Replaces the data of the existing item at `key`, and its fingerprint when one is given
    // (an update without one keeps the stored fingerprint); itemNotFound when there is none.
    // The item keeps the accessibility class it was created with.
    virtual KeychainStatus update(
        const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint)
        = 0;
    // Creates the item at `key`, or answers duplicateItem and changes nothing when it exists.
    // Atomic across processes: of two adds racing for one key exactly one succeeds.
    virtual KeychainStatus add(const KeychainItemKey& key, const QByteArray& data,
        const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility)
        = 0;
    // Deletes the item at `key`; with a fingerprint, only while the item holds exactly that
    // fingerprint (an item without one is kept). itemNotFound when nothing was deleted.
    virtual KeychainStatus remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint) = 0;

    // Whether a call may wait on another process (a keyring service, which can hang); callers
    // that can read such a keychain away from the GUI thread do.
    virtual bool mayWait() const { return false; }
    // false from a call the keyring did not answer in time until it answers one again: a
    // status it gave meanwhile (notAvailable) says nothing about the items.
    virtual bool answers() const { return true; }

    // The user's keyring through the Secret Service (SecretServiceKeychain), one instance per
    // process. Connecting happens on first use, so holding it costs nothing.
    static std::shared_ptr<Keychain> system();
};

} // namespace HalcyraKit
