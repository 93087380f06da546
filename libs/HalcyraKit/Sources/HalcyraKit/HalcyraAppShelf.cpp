/*
 * Splits the apps list for display into used and discover lists, leaving out the running app.
 */
#include "HalcyraAppShelf.h"

#include <algorithm>

namespace HalcyraKit {

HalcyraAppShelf::HalcyraAppShelf(const QList<HalcyraAppInfo>& apps, const std::optional<QString>& excluding)
{
    for (const HalcyraAppInfo& app : apps) {
        if (excluding && app.bundleId == excluding)
            continue;
        (app.lastUsedAt ? m_used : m_discover).append(app);
    }
    // stable_sort keeps list order for equal times; only apps with a lastUsedAt reach m_used.
    std::stable_sort(m_used.begin(), m_used.end(),
        [](const HalcyraAppInfo& a, const HalcyraAppInfo& b) { return *a.lastUsedAt > *b.lastUsedAt; });
}

} // namespace HalcyraKit
