#pragma once

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>

// The Castagnoli CRC-32 (reflected polynomial 0x82F63B78, the checksum of iSCSI) that feedback
// attachments carry, so the ingest service can tell an upload arrived whole. Computed eight
// bytes per step with eight lookup tables ("slicing by 8").
namespace SkerrowKit::CRC32C {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Built once, on first use, by a thread-safe initialisation.
const Tables& tables();

// The register before any byte: feed it through update, complement it at the end with finish.
constexpr std::uint32_t initial = 0xFFFFFFFFu;

// Runs `size` bytes at `data` through the register `crc`. A file read in pieces carries the
// register from one piece to the next.
std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size);

constexpr std::uint32_t finish(std::uint32_t crc)
{
    return crc ^ 0xFFFFFFFFu;
}

// The checksum of `bytes` in one piece.
std::uint32_t checksum(QByteArrayView bytes);

} // namespace SkerrowKit::CRC32C
