/*
 * Maps the app's channel and the store's answer to an ingest environment and its write key. The
 * first real answer is cached under the mutex.
 */
#include "StoreEnvironmentResolver.h"

namespace SkerrowKit {

using Environment = SkerrowAppKeys::Environment;
using StoreEnvironment = SkerrowAppKeys::StoreEnvironment;

StoreEnvironmentResolver::StoreEnvironmentResolver(SkerrowAppKeys keys, Lookup lookup)
    : m_keys(std::move(keys))
    , m_lookup(std::move(lookup))
{
}

Environment StoreEnvironmentResolver::environment()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_resolved)
            return *m_resolved;
        // The development channel never asks the store and is cached at once.
        if (m_keys.channel == SkerrowAppKeys::Channel::development) {
            m_resolved = Environment::dev;
            return *m_resolved;
        }
    }
    // The lookup is called outside the lock. A missing lookup counts as no answer.
    const std::optional<StoreEnvironment> answer = m_lookup ? m_lookup() : std::nullopt;
    // This result is not cached, so a later call asks the store again.
    if (!answer)
        return Environment::preview;
    Environment mapped = Environment::preview;
    switch (*answer) {
    case StoreEnvironment::production:
        mapped = Environment::prod;
        break;
    case StoreEnvironment::xcode:
        mapped = Environment::dev;
        break;
    case StoreEnvironment::sandbox:
    case StoreEnvironment::unknown:
        mapped = Environment::preview;
        break;
    }
    // When several calls resolve at the same time, the last one to write wins.
    std::lock_guard lock(m_mutex);
    m_resolved = mapped;
    return mapped;
}

QString StoreEnvironmentResolver::writeKey()
{
    return m_keys.key(environment());
}

std::optional<StoreEnvironment> StoreEnvironmentResolver::storeEnvironment()
{
    return std::nullopt;
}

} // namespace SkerrowKit
