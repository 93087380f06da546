#pragma once

#include "HalcyraSyncedCredential.h"

#include <QString>

#include <optional>

namespace HalcyraKit {

// Where the synced credential lives: the long-lived credential that lets a device without a
// session of its own sign in without asking. All calls are synchronous.
class HalcyraSyncedCredentialStoring {
public:
    virtual ~HalcyraSyncedCredentialStoring() = default;

    // The stored credential; nothing when it is absent, unreadable or does not decode.
    virtual std::optional<HalcyraSyncedCredential> load() const = 0;
    // Stores the credential, replacing any. Throws HalcyraError "keychain" when it is refused.
    virtual void save(const HalcyraSyncedCredential& credential) = 0;
    // Removes the stored credential whatever it is.
    virtual void remove() = 0;
    // Removes it only while it is `credential`: a newer credential stored since survives.
    virtual void removeIfCredential(const QString& credential) = 0;

    // Whether reading may wait on another process (a keyring service, which can hang).
    virtual bool mayWait() const { return false; }
    // false while the keyring behind the store does not answer: what load() said meanwhile is
    // no answer.
    virtual bool answers() const { return true; }
};

} // namespace HalcyraKit
