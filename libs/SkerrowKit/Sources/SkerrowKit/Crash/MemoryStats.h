#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace SkerrowKit {

// Memory figures for the crash files, from /proc.
class MemoryStats {
public:
    // The machine's physical memory (computed once).
    static std::uint64_t physicalMemory();

    // Memory still available: the physical memory in hundredths times the kernel's percentage
    // of available memory (capped at 100); 0 when the percentage is unknown or negative.
    static std::uint64_t availableBytes();
    static std::uint64_t availableBytes(std::uint64_t physicalMemory, std::optional<std::int32_t> level);

    // The available-memory percentage from a /proc/meminfo text: MemAvailable x 100 / MemTotal.
    static std::optional<std::int32_t> level(const QByteArray& meminfo);

    // The process's resident plus swapped-out memory from a /proc/self/status text; 0 when
    // neither is given.
    static std::uint64_t footprintBytes(const QByteArray& status);
    static std::uint64_t footprintBytes();
};

} // namespace SkerrowKit
