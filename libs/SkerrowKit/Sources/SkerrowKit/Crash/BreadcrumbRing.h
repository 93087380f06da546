#pragma once

#include "ActivityRing.h"
#include "skerrow_crash.h"

#include <QDateTime>
#include <QString>

#include <mutex>
#include <vector>

namespace SkerrowKit {

// The mapped breadcrumb ring of the live session.
class BreadcrumbRing {
public:
    explicit BreadcrumbRing(swc_breadcrumb_ring* ring);

    // Texts longer than a slot are cut to its 63 bytes.
    void append(const QString& name, const QString& screen, const QDateTime& now);
    void append(const QString& name, const QString& screen, std::uint64_t wallMs);

    // The previous launch's breadcrumbs, oldest first; empty when the file is unreadable, too
    // short or not a ring (its version is not examined).
    static std::vector<Breadcrumb> read(const QString& path);

private:
    std::mutex m_mutex;
    swc_breadcrumb_ring* const m_ring;
};

} // namespace SkerrowKit
