#pragma once

#include "HalcyraAccount.h"
#include "HalcyraSessionLock.h"

#include <QFuture>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace HalcyraKit {

// This device's sign-in: the bearer token and the account it belongs to. In the keychain it is
// the JSON object {"token": ..., "account": {...}}, which the maker's other apps share.
struct StoredSession {
    QString token;
    HalcyraAccount account;

    bool operator==(const StoredSession&) const = default;
};

void to_json(nlohmann::json& json, const StoredSession& session);
void from_json(const nlohmann::json& json, StoredSession& session);

// Where the device session and the signed-out marker live. The marker records that the user
// signed out on this device, so the device does not sign itself back in from the synced
// credential. Callers take the lock around every change that must not interleave with another
// app's (sign-in: lock, save, clear the marker, unlock) and give each lease back exactly once.
class HalcyraSessionStoring {
public:
    virtual ~HalcyraSessionStoring() = default;

    // The device session; nothing when it is absent, unreadable or does not decode.
    virtual std::optional<StoredSession> load() const = 0;
    // Writes the session, replacing any. Throws HalcyraError "keychain" when it is refused.
    virtual void save(const StoredSession& session) = 0;
    // Writes the session only when none is stored: false, with the stored one kept, when one
    // is. Throws HalcyraError "keychain" for any other refusal.
    virtual bool add(const StoredSession& session) = 0;
    // Removes the device session whatever it holds.
    virtual void remove() = 0;
    // Removes the device session only while its token is `token`: a session another app has
    // written since survives.
    virtual void removeIfToken(const QString& token) = 0;
    virtual bool isMarkedSignedOut() const = 0;
    // Sets (true) or clears (false) the signed-out marker; true when the marker is now in the
    // asked state, whether or not this call changed it.
    virtual bool markSignedOut(bool signedOut) = 0;
    // Takes the cross-app session lock away from the caller's thread; it never fails.
    virtual QFuture<HalcyraSessionLease> lock() = 0;
    // Gives back what lock() took; a lease without holder does nothing.
    virtual void unlock(const HalcyraSessionLease& lease) = 0;

    // Whether reading may wait on another process (a keyring service, which can hang).
    virtual bool mayWait() const { return false; }
    // false while the keyring behind the store does not answer: what load() and
    // isMarkedSignedOut() said meanwhile is no answer.
    virtual bool answers() const { return true; }
};

} // namespace HalcyraKit
