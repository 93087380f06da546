/*
 * Reads memory figures from /proc text. A small field parser turns "Name: value kB" lines into
 * bytes. `level` gives the percentage of available memory from meminfo. `availableBytes` scales
 * physical memory by that percentage. `footprintBytes` adds resident and swapped memory from the
 * process status.
 */
#include "MemoryStats.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// The value of a "Name:   1234 kB" line, in bytes.
std::optional<std::uint64_t> kilobyteField(const QByteArray& text, const QByteArray& name)
{
    const QByteArray key = "\n" + name + ":";
    // Matches the name only at the start of the text or of a line, so "MemTotal" is not found
    // inside a longer field name.
    qsizetype at = text.startsWith(name + ":") ? 0 : text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    at = text.indexOf(':', at) + 1;
    const qsizetype end = text.indexOf('\n', at);
    // The value runs to the end of the line, or to the end of the text on the last line.
    QByteArray value = text.mid(at, end < 0 ? -1 : end - at).trimmed();
    if (value.endsWith(" kB"))
        value.chop(3);
    bool ok = false;
    const std::uint64_t kilobytes = value.trimmed().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    // "MemTotal:  16384 kB" gives 16384 × 1024 = 16777216.
    return kilobytes * 1024;
}

QByteArray procText(const char* path)
{
    // /proc files report a size of 0; readAll reads them to the end.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

std::uint64_t MemoryStats::physicalMemory()
{
    // Computed once per process by a static local initializer; 0 when sysconf reports no page
    // count or page size.
    static const std::uint64_t value = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : std::uint64_t(0);
    }();
    return value;
}

std::uint64_t MemoryStats::availableBytes()
{
    return availableBytes(physicalMemory(), level(procText("/proc/meminfo")));
}

std::uint64_t MemoryStats::availableBytes(std::uint64_t physicalMemory, std::optional<std::int32_t> level)
{
    if (!level || *level < 0)
        return 0;
    // Divides before multiplying, which avoids overflow at the cost of up to 99 bytes per
    // percentage point. 17179869184 bytes at 37 % give 171798691 × 37 = 6356551567.
    return physicalMemory / 100 * std::uint64_t(std::min<std::int32_t>(*level, 100));
}

std::optional<std::int32_t> MemoryStats::level(const QByteArray& meminfo)
{
    const std::optional<std::uint64_t> total = kilobyteField(meminfo, "MemTotal");
    const std::optional<std::uint64_t> available = kilobyteField(meminfo, "MemAvailable");
    if (!total || !available || *total == 0)
        return std::nullopt;
    // Integer percentage, rounded down: 4000000 of 16000000 kB gives 25. A MemAvailable above
    // MemTotal is capped at 100.
    return std::int32_t(std::min<std::uint64_t>(*available * 100 / *total, 100));
}

std::uint64_t MemoryStats::footprintBytes(const QByteArray& status)
{
    // A missing field counts as 0, so a text with neither gives 0.
    return kilobyteField(status, "VmRSS").value_or(0) + kilobyteField(status, "VmSwap").value_or(0);
}

std::uint64_t MemoryStats::footprintBytes()
{
    return footprintBytes(procText("/proc/self/status"));
}

} // namespace SkerrowKit
