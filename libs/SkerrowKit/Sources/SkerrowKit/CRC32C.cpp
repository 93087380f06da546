/*
 * Builds the CRC-32C lookup tables lazily and runs bytes through them. update takes whole
 * eight-byte blocks with all eight tables, then the remaining 0–7 bytes one at a time with table
 * 0.
 */
#include "CRC32C.h"

namespace SkerrowKit::CRC32C {

namespace {

constexpr std::uint32_t polynomial = 0x82F63B78u;

Tables build()
{
    Tables result {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
        result[0][i] = crc;
    }
    // Table k advances a byte through k further zero bytes, so eight bytes can be looked up
    // at once and combined.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            result[k][i] = result[0][result[k - 1][i] & 0xFF] ^ (result[k - 1][i] >> 8);
    return result;
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    // Assembled byte by byte so the result is the same on any host byte order.
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

} // namespace

const Tables& tables()
{
    static const Tables built = build();
    return built;
}

std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size)
{
    const Tables& t = tables();
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (; size >= 8; size -= 8, bytes += 8) {
        // The register overlaps only the block's first four bytes; bytes 4–7 are looked up
        // directly, each in the table matching its distance from the block's end.
        const std::uint32_t x = crc ^ littleEndian32(bytes);
        crc = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^ t[4][x >> 24] ^ t[3][bytes[4]]
            ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; --size, ++bytes)
        crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t checksum(QByteArrayView bytes)
{
    return finish(update(initial, bytes.data(), std::size_t(bytes.size())));
}

} // namespace SkerrowKit::CRC32C
