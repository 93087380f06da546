#pragma once

#include "Keychain.h"

#include <QString>

#include <chrono>
#include <memory>

namespace HalcyraKit {

// How long a SecretServiceKeychain waits for the service's answer, and how long it then leaves
// a service that did not answer alone.
struct SecretServicePatience {
    std::chrono::milliseconds answer = std::chrono::seconds(5);
    std::chrono::milliseconds quiet = std::chrono::seconds(10);
};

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
//
// A keyring service can hang (a stuck daemon, one waiting on a prompt nobody sees) and the bus
// would let each call wait 25 seconds. A call here waits for the service's answer at most the
// patience's `answer` and then answers notAvailable; for its `quiet` time after that, calls
// answer notAvailable at once without asking the service, so a caller making several calls
// waits once, not once per call. The first call after the quiet time asks the service again.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(SecretServicePatience patience = {});
    ~SecretServiceKeychain() override;

    Read read(const KeychainItemKey& key) override;
    KeychainStatus find(const KeychainItemKey& key) override;
    KeychainStatus update(
        const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint) override;
    KeychainStatus add(const KeychainItemKey& key, const QByteArray& data, const std::optional<QByteArray>& fingerprint,
        KeychainAccessibility accessibility) override;
    KeychainStatus remove(const KeychainItemKey& key, const std::optional<QByteArray>& fingerprint) override;
    bool mayWait() const override { return true; }
    bool answers() const override;

    // The lock file's path in the current environment.
    static QString lockFilePath();
    // Drops the connection libsecret shares in the process: the next call connects anew, to the
    // service SECRET_SERVICE_BUS_NAME names when it is set (tests play a keyring that hangs so).
    static void disconnect();

private:
    struct Connection;
    class Call;

    const std::unique_ptr<Connection> m_connection;
};

} // namespace HalcyraKit
