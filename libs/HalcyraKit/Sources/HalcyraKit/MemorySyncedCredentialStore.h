#pragma once

#include "HalcyraSyncedCredentialStoring.h"

#include <mutex>

namespace HalcyraKit {

// A synced credential store in memory, for tests and the account client's fixture mode.
class MemorySyncedCredentialStore final : public HalcyraSyncedCredentialStoring {
public:
    explicit MemorySyncedCredentialStore(std::optional<HalcyraSyncedCredential> credential = std::nullopt)
        : m_credential(std::move(credential))
    {
    }

    std::optional<HalcyraSyncedCredential> load() const override;
    // Never throws.
    void save(const HalcyraSyncedCredential& credential) override;
    void remove() override;
    void removeIfCredential(const QString& credential) override;

private:
    mutable std::mutex m_mutex;
    std::optional<HalcyraSyncedCredential> m_credential;
};

} // namespace HalcyraKit
