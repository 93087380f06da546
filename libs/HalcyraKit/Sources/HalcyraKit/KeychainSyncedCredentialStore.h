#pragma once

#include "HalcyraError.h"
#include "HalcyraKeychainItem.h"
#include "HalcyraSyncedCredentialStoring.h"

#include <memory>

namespace HalcyraKit {

// The synced credential in the keychain item of service "com.vexlo.halcyra.synced", account
// "credential", the shared access group, synchronizable, class afterFirstUnlock, fingerprint
// SHA-256 of the credential string; the payload is the JSON object {"credential", "accountId",
// "email"}. No keyring on this system carries the item to the user's other devices: it stays
// on this machine, shared by the maker's apps here.
class KeychainSyncedCredentialStore final : public HalcyraSyncedCredentialStoring {
public:
    explicit KeychainSyncedCredentialStore(
        QString accessGroup, std::shared_ptr<Keychain> keychain = Keychain::system());

    std::optional<HalcyraSyncedCredential> load() const override;
    void save(const HalcyraSyncedCredential& credential) override;
    void remove() override;
    void removeIfCredential(const QString& credential) override;
    bool mayWait() const override { return m_keychain->mayWait(); }
    bool answers() const override { return m_keychain->answers(); }

    const QString& accessGroup() const { return m_accessGroup; }

    // The error of a refused save, with the keychain's status as a signed number.
    static HalcyraError unsaved(KeychainStatus status);

private:
    HalcyraKeychainItem item() const;

    QString m_accessGroup;
    std::shared_ptr<Keychain> m_keychain;
};

} // namespace HalcyraKit
