#pragma once

#include "HalcyraAppInfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace HalcyraKit {

// The apps list split for display: the apps the user has used, most recent first, and the
// ones left to discover.
class HalcyraAppShelf {
public:
    // Drops every app whose bundle identifier is `excluding` (the running app, so that it is
    // not offered to itself; an app without one is never dropped). `used` holds the apps with a
    // last use, sorted by it, most recent first; apps used at the same moment keep the order of
    // the list. `discover` holds the others in the order of the list.
    HalcyraAppShelf(const QList<HalcyraAppInfo>& apps, const std::optional<QString>& excluding);

    const QList<HalcyraAppInfo>& used() const { return m_used; }
    const QList<HalcyraAppInfo>& discover() const { return m_discover; }

    bool operator==(const HalcyraAppShelf&) const = default;

private:
    QList<HalcyraAppInfo> m_used;
    QList<HalcyraAppInfo> m_discover;
};

} // namespace HalcyraKit
