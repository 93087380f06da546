/*
 * Keeps one synced credential as a JSON payload in a single synchronizable keychain item. item()
 * rebuilds that item on every call, so nothing is cached between calls. save writes the whole
 * credential and throws the unsaved error on any status other than success. removeIfCredential
 * uses the fingerprint of the credential string, so it deletes only the matching credential.
 */
#include "KeychainSyncedCredentialStore.h"

#include <QCoreApplication>

namespace HalcyraKit {

KeychainSyncedCredentialStore::KeychainSyncedCredentialStore(QString accessGroup, std::shared_ptr<Keychain> keychain)
    : m_accessGroup(std::move(accessGroup))
    , m_keychain(std::move(keychain))
{
}

HalcyraKeychainItem KeychainSyncedCredentialStore::item() const
{
    return HalcyraKeychainItem { QStringLiteral("com.vexlo.halcyra.synced"), QStringLiteral("credential"),
        m_accessGroup, true, m_keychain };
}

std::optional<HalcyraSyncedCredential> KeychainSyncedCredentialStore::load() const
{
    return item().loadDecoded<HalcyraSyncedCredential>();
}

void KeychainSyncedCredentialStore::save(const HalcyraSyncedCredential& credential)
{
    // The whole credential, accountId and email included, is serialized to JSON, but the
    // fingerprint covers only the credential string, so removeIfCredential matches on that string
    // alone.
    const QByteArray bytes = QByteArray::fromStdString(nlohmann::json(credential).dump());
    const KeychainStatus status = item().save(
        bytes, HalcyraKeychainItem::fingerprint(credential.credential), KeychainAccessibility::afterFirstUnlock);
    // Every status other than success, from a locked keyring to a service that did not answer, is
    // thrown as the unsaved error rather than returned.
    if (status != KeychainStatusCode::success)
        throw unsaved(status);
}

void KeychainSyncedCredentialStore::remove()
{
    item().remove();
}

// Deletes the item only when its stored fingerprint equals that of `credential`, so a different
// credential saved since then stays.
void KeychainSyncedCredentialStore::removeIfCredential(const QString& credential)
{
    item().removeIfFingerprint(HalcyraKeychainItem::fingerprint(credential));
}

HalcyraError KeychainSyncedCredentialStore::unsaved(KeychainStatus status)
{
    return HalcyraError(QStringLiteral("keychain"),
        QCoreApplication::translate("HalcyraError", "The sign-in couldn\u2019t be saved for your other devices (%1).")
            .arg(status));
}

} // namespace HalcyraKit
