#pragma once

#include "HalcyraSessionStoring.h"

#include <memory>
#include <mutex>

namespace HalcyraKit {

// A session store in memory, for tests and the account client's fixture mode. Its lock runs
// the same algorithm as the keychain store's over a MemoryLockSlot. Each field has its own
// mutex and no call holds two.
class MemorySessionStore final : public HalcyraSessionStoring {
public:
    // `markerFails`: setting the signed-out marker is refused, as a keychain that cannot write
    // would; clearing it still works.
    explicit MemorySessionStore(
        std::optional<StoredSession> session = std::nullopt, bool markedSignedOut = false, bool markerFails = false);

    std::optional<StoredSession> load() const override;
    void save(const StoredSession& session) override;
    bool add(const StoredSession& session) override;
    void remove() override;
    void removeIfToken(const QString& token) override;
    bool isMarkedSignedOut() const override;
    bool markSignedOut(bool signedOut) override;
    QFuture<HalcyraSessionLease> lock() override;
    void unlock(const HalcyraSessionLease& lease) override;

    MemoryLockSlot& lockSlot() const { return *m_lockSlot; }

private:
    mutable std::mutex m_sessionMutex;
    std::optional<StoredSession> m_session;
    mutable std::mutex m_signedOutMutex;
    bool m_signedOut = false;
    const bool m_markerFails = false;
    std::shared_ptr<MemoryLockSlot> m_lockSlot = std::make_shared<MemoryLockSlot>();
};

} // namespace HalcyraKit
