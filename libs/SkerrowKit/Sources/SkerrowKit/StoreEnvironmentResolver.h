#pragma once

#include "SkerrowAppKeys.h"

#include <functional>
#include <mutex>
#include <optional>

namespace SkerrowKit {

// Decides which ingest environment a store-distributed copy belongs to, from the store
// environment of its purchase record, and keeps the first real answer for the process. Safe to
// call from any thread; the lookup runs without the lock held, so calls that arrive while
// unresolved may each ask the store.
class StoreEnvironmentResolver {
public:
    using Lookup = std::function<std::optional<SkerrowAppKeys::StoreEnvironment>()>;

    explicit StoreEnvironmentResolver(SkerrowAppKeys keys, Lookup lookup = &StoreEnvironmentResolver::storeEnvironment);

    // dev for the development channel; otherwise the store's answer (sandbox and unknown give
    // preview, production prod, xcode dev). No answer gives preview and is not remembered.
    SkerrowAppKeys::Environment environment();

    // The key of environment(), or the empty text when the keys have none for it.
    QString writeKey();

    // The platform's answer. Linux has no app store, so there is never one; a directly
    // distributed build does not ask.
    static std::optional<SkerrowAppKeys::StoreEnvironment> storeEnvironment();

private:
    const SkerrowAppKeys m_keys;
    const Lookup m_lookup;
    std::mutex m_mutex;
    std::optional<SkerrowAppKeys::Environment> m_resolved;
};

} // namespace SkerrowKit
