/*
 * Writes breadcrumbs into the live session's mapped ring and reads a previous launch's ring back
 * from its file. Appends convert both texts to UTF-8 before taking the mutex, so only the ring
 * write itself is serialised. The static read works on a private copy of the file's bytes and
 * needs neither the lock nor an instance.
 */
#include "BreadcrumbRing.h"

#include "DiagnosticsFiles.h"
#include "PreviousSessionState.h"
#include "SessionStateFile.h"

#include <cstring>

namespace SkerrowKit {

BreadcrumbRing::BreadcrumbRing(swc_breadcrumb_ring* ring)
    : m_ring(ring)
{
}

void BreadcrumbRing::append(const QString& name, const QString& screen, const QDateTime& now)
{
    append(name, screen, crashWallMilliseconds(now));
}

void BreadcrumbRing::append(const QString& name, const QString& screen, std::uint64_t wallMs)
{
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray screenBytes = screen.toUtf8();
    std::lock_guard lock(m_mutex);
    swc_ring_append(m_ring, wallMs, nameBytes.constData(), screenBytes.constData());
}

std::vector<Breadcrumb> BreadcrumbRing::read(const QString& path)
{
    std::vector<Breadcrumb> result;
    // Larger files are read too: only the first ring's worth counts.
    const std::optional<QByteArray> data = DiagnosticsFiles::readBounded(path, SWC_STATE_FILE_SIZE);
    if (!data || data->size() < qsizetype(sizeof(swc_breadcrumb_ring)))
        return result;
    swc_breadcrumb_ring ring;
    // The walk below reads this local copy, never the file buffer.
    std::memcpy(&ring, data->constData(), sizeof ring);
    if (!crashMagicIs(ring.magic, "SWBR"))
        return result;
    // A lookup that answers null ends the walk, keeping the entries already collected.
    for (std::uint32_t i = 0; i < ring.count; ++i) {
        const swc_breadcrumb* entry = swc_ring_entry(&ring, i);
        if (!entry)
            break;
        result.push_back({ entry->wall_ms, crashSlotText(entry->name, SWC_TEXT_BYTES),
            crashSlotText(entry->screen, SWC_TEXT_BYTES) });
    }
    return result;
}

} // namespace SkerrowKit
