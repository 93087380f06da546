#pragma once

#include "HalcyraError.h"
#include "HalcyraKeychainItem.h"
#include "HalcyraSessionStoring.h"

#include <memory>

namespace HalcyraKit {

// The session store of the maker's apps on this machine: three keychain items of service
// "com.vexlo.halcyra.session" in the shared access group, none synchronizable and all of the
// class afterFirstUnlockThisDeviceOnly:
//   "device"      the StoredSession JSON, fingerprint SHA-256 of the token
//   "signed-out"  the single byte "1", no fingerprint
//   "lock"        the session lock's holder JSON, fingerprint SHA-256 of those bytes
// Nothing is cached; every call reads or writes the keychain on the caller's thread.
class KeychainSessionStore final : public HalcyraSessionStoring {
public:
    explicit KeychainSessionStore(QString accessGroup, std::shared_ptr<Keychain> keychain = Keychain::system());

    std::optional<StoredSession> load() const override;
    void save(const StoredSession& session) override;
    bool add(const StoredSession& session) override;
    void remove() override;
    void removeIfToken(const QString& token) override;
    bool isMarkedSignedOut() const override;
    bool markSignedOut(bool signedOut) override;
    QFuture<HalcyraSessionLease> lock() override;
    void unlock(const HalcyraSessionLease& lease) override;
    bool mayWait() const override { return m_keychain->mayWait(); }
    bool answers() const override { return m_keychain->answers(); }

    const QString& accessGroup() const { return m_accessGroup; }

    // The error of a refused session write, with the keychain's status as a signed number.
    static HalcyraError unsaved(KeychainStatus status);

private:
    HalcyraKeychainItem item(const QString& account) const;

    QString m_accessGroup;
    std::shared_ptr<Keychain> m_keychain;
};

} // namespace HalcyraKit
