#pragma once

#include "Keychain.h"

#include <QString>

namespace HalcyraKit {

// The keychain on this system: items in the user's default keyring, reached through the Secret
// Service over the session bus (libsecret). Every app of the maker reads and writes the same
// items, so what follows is a format they share and must not change.
//
// Schema "com.vexlo.halcyra.KeychainItem" (libsecret adds it as the attribute "xdg:schema"),
// every attribute a string:
//   "service"         the item's service, for example "com.vexlo.halcyra.session"
//   "account"         the item's account, for example "device"
//   "access-group"    the access group every app of the maker is configured with
//   "synchronizable"  "1" for an item meant for the user's other devices, else "0"
//   "generic"         the writer's fingerprint, 32 bytes as 64 lower-case hexadecimal digits;
//                     absent when the item was written without one
//   "accessibility"   "afterFirstUnlock" or "afterFirstUnlockThisDeviceOnly"
// The secret is the item's payload bytes (content type "application/octet-stream"); the label
// is "<service> (<account>)". Nothing ever carries an item to another device: a synchronizable
// item stays in this machine's keyring, apart from the local item of the same name.
//
// The Secret Service cannot add an item only when it is absent, nor delete one only while it
// holds a given fingerprint. Every call that looks before it writes (update, add, remove)
// therefore runs under an exclusive flock on "com.vexlo.halcyra.keychain.lock" in the user's
// runtime folder ($XDG_RUNTIME_DIR), created with mode 0600, which every app of the maker
// takes the same way. Reads take no lock.
//
// A locked keyring is never unlocked from here (that would put up a prompt in the middle of a
// synchronous call): calls on it answer interactionNotAllowed. No service, or no default
// keyring to create an item in, answers notAvailable. Secrets are never logged.
class SecretServiceKeychain final : public Keychain {
public:
    Read read(const KeychainItemKey& key) override;
    KeychainStatus find(const KeychainItemKey& key) override;
    KeychainStatus update(
        const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint) override;
    KeychainStatus add(const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint,
        KeychainAccessibility accessibility) override;
    KeychainStatus remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint) override;

    // The lock file's path in the current environment.
    static QString lockFilePath();
};

} // namespace HalcyraKit
