#include "HalcyraCredentials.h"

#include <utility>

namespace HalcyraKit {

std::optional<QString> HalcyraCredentials::token() const
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

void HalcyraCredentials::setToken(std::optional<QString> token)
{
    // The old token is released after the lock, so the mutex is never held while freeing text.
    std::optional<QString> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_stored, std::move(token));
    }
}

} // namespace HalcyraKit
