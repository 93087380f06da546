/*
 * Counts open menus and holds actions until the count returns to zero.
 */
#include "MenuTracking.h"

#include <utility>

namespace AXTestSupport {

void MenuTracking::end()
{
    if (m_depth > 0)
        --m_depth;
    // An end that leaves menus open, or that finds nothing waiting, runs nothing.
    if (m_depth > 0 || m_waiting.empty())
        return;
    const auto taken = std::exchange(m_waiting, {});
    for (const auto& action : taken)
        action();
}

void MenuTracking::runWhenNoMenuIsOpen(std::function<void()> action)
{
    // For example, at depth 2 the action is queued and runs on the second end().
    if (m_depth > 0) {
        m_waiting.push_back(std::move(action));
        return;
    }
    action();
}

} // namespace AXTestSupport
