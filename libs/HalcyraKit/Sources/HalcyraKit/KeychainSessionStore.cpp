/*
 * Keeps the session, the signed-out marker and the cross-app lock as three local, this-device-only
 * keychain items. They share one service and access group and differ only by account name:
 * "device", "signed-out" and "lock". The session is stored as its JSON together with the token's
 * fingerprint, so conditional removal compares fingerprints instead of reading the data.
 */
#include "KeychainSessionStore.h"

#include <QCoreApplication>

namespace HalcyraKit {

namespace {

const QString sessionService = QStringLiteral("com.vexlo.halcyra.session");
constexpr auto thisDeviceOnly = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;

QByteArray encoded(const StoredSession& session)
{
    return QByteArray::fromStdString(nlohmann::json(session).dump());
}

} // namespace

KeychainSessionStore::KeychainSessionStore(QString accessGroup, std::shared_ptr<Keychain> keychain)
    : m_accessGroup(std::move(accessGroup))
    , m_keychain(std::move(keychain))
{
}

HalcyraKeychainItem KeychainSessionStore::item(const QString& account) const
{
    return HalcyraKeychainItem { sessionService, account, m_accessGroup, false, m_keychain };
}

std::optional<StoredSession> KeychainSessionStore::load() const
{
    return item(QStringLiteral("device")).loadDecoded<StoredSession>();
}

void KeychainSessionStore::save(const StoredSession& session)
{
    const KeychainStatus status
        = item(QStringLiteral("device"))
              .save(encoded(session), HalcyraKeychainItem::fingerprint(session.token), thisDeviceOnly);
    if (status != KeychainStatusCode::success)
        throw unsaved(status);
}

bool KeychainSessionStore::add(const StoredSession& session)
{
    const KeychainStatus status
        = item(QStringLiteral("device"))
              .add(encoded(session), HalcyraKeychainItem::fingerprint(session.token), thisDeviceOnly);
    // duplicateItem means another session is already stored; it is left as it is.
    if (status == KeychainStatusCode::duplicateItem)
        return false;
    if (status != KeychainStatusCode::success)
        throw unsaved(status);
    return true;
}

void KeychainSessionStore::remove()
{
    item(QStringLiteral("device")).remove();
}

void KeychainSessionStore::removeIfToken(const QString& token)
{
    item(QStringLiteral("device")).removeIfFingerprint(HalcyraKeychainItem::fingerprint(token));
}

bool KeychainSessionStore::isMarkedSignedOut() const
{
    // Only the item's presence matters; its data is not read.
    return item(QStringLiteral("signed-out")).exists();
}

bool KeychainSessionStore::markSignedOut(bool signedOut)
{
    const HalcyraKeychainItem marker = item(QStringLiteral("signed-out"));
    if (signedOut) {
        // An existing marker counts as set, so repeated calls still return true.
        const KeychainStatus status = marker.add(QByteArrayLiteral("1"), std::nullopt, thisDeviceOnly);
        return status == KeychainStatusCode::success || status == KeychainStatusCode::duplicateItem;
    }
    const KeychainStatus status = marker.remove();
    // A missing marker counts as cleared.
    return status == KeychainStatusCode::success || status == KeychainStatusCode::itemNotFound;
}

QFuture<HalcyraSessionLease> KeychainSessionStore::lock()
{
    // Each call builds a new lock over the "lock" item; acquire returns the future lease.
    return HalcyraSessionLock(std::make_shared<KeychainSessionLockSlot>(item(QStringLiteral("lock")))).acquire();
}

void KeychainSessionStore::unlock(const HalcyraSessionLease& lease)
{
    // Release needs only a slot on the same item and the lease, not the lock object that lock()
    // built.
    KeychainSessionLockSlot slot(item(QStringLiteral("lock")));
    HalcyraSessionLock::release(slot, lease);
}

HalcyraError KeychainSessionStore::unsaved(KeychainStatus status)
{
    // The keychain status takes the place of %1 in the message.
    return HalcyraError(QStringLiteral("keychain"),
        QCoreApplication::translate("HalcyraError", "The sign-in couldn\u2019t be saved on this device (%1).")
            .arg(status));
}

} // namespace HalcyraKit
