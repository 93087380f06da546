/*
 * Maps each operation on one shared secret item onto its keychain, with every call keyed by the
 * same service, account, access group and sync flag. Save chains update, add and one more update.
 * Fingerprints are raw SHA-256 digests handed to the keychain's conditional update and remove.
 */
#include "HalcyraKeychainItem.h"

#include <QCryptographicHash>

namespace HalcyraKit {

std::optional<QByteArray> HalcyraKeychainItem::load() const
{
    Keychain::Read read = keychain->read(key());
    if (read.status != KeychainStatusCode::success)
        return std::nullopt;
    return read.data;
}

KeychainStatus HalcyraKeychainItem::save(
    const QByteArray& data, const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility) const
{
    const KeychainStatus updated = keychain->update(key(), data, fingerprint);
    // Success and every failure except a missing item end here; only itemNotFound goes on to the
    // add.
    if (updated != KeychainStatusCode::itemNotFound)
        return updated;
    const KeychainStatus added = add(data, fingerprint, accessibility);
    // Another process created the item between the update and the add. Once more is enough:
    // the item now exists, and a deletion racing this update is that writer's to win.
    if (added == KeychainStatusCode::duplicateItem)
        return keychain->update(key(), data, fingerprint);
    return added;
}

KeychainStatus HalcyraKeychainItem::add(
    const QByteArray& data, const std::optional<QByteArray>& fingerprint, KeychainAccessibility accessibility) const
{
    return keychain->add(key(), data, fingerprint, accessibility);
}

void HalcyraKeychainItem::removeIfFingerprint(const QByteArray& fingerprint) const
{
    keychain->remove(key(), fingerprint);
}

KeychainStatus HalcyraKeychainItem::remove() const
{
    // A null fingerprint makes the removal unconditional, unlike removeIfFingerprint.
    return keychain->remove(key(), std::nullopt);
}

bool HalcyraKeychainItem::exists() const
{
    return keychain->find(key()) == KeychainStatusCode::success;
}

QByteArray HalcyraKeychainItem::fingerprint(const QString& text)
{
    return fingerprint(text.toUtf8());
}

QByteArray HalcyraKeychainItem::fingerprint(const QByteArray& bytes)
{
    // Equal bytes always give the same 32-byte digest, so any writer holding the value can compute
    // the fingerprint that matches it.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace HalcyraKit
