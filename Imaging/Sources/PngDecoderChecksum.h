#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvia {

// The Adler-32 checksum of `length` bytes at `data` continued from `adler` (1 to start), as
// zlib's adler32() computes it. The band reader checks every byte it inflates with it, so it
// is on the way to every first preview; zlib's loop adds one byte at a time, this one sixteen.
inline std::uint32_t adler32Continued(std::uint32_t adler, const unsigned char* data, std::size_t length)
{
    constexpr std::uint32_t base = 65521;
    // The most bytes whose sums fit in 32 bits before they are reduced: zlib's NMAX, a multiple
    // of 16.
    constexpr std::size_t chunk = 5552;
    std::uint32_t sum = adler & 0xffff;
    std::uint32_t weighted = adler >> 16;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Within 16 bytes the first counts 16 times towards the weighted sum, the last once.
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (length >= 16) {
        const std::size_t blocks = std::min(length, chunk) / 16;
        // Per lane: the bytes added so far, those sums added up before each block (each
        // counts 16 times more for every later block), and the bytes weighted within blocks.
        __m128i sums = zero;
        __m128i earlier = zero;
        __m128i within = zero;
        for (std::size_t block = 0; block < blocks; ++block, data += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            earlier = _mm_add_epi32(earlier, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            within = _mm_add_epi32(within, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
            within = _mm_add_epi32(within, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
        }
        alignas(16) std::uint32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), earlier);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), within);
        const std::uint64_t added = std::uint64_t(lanes[0][0]) + lanes[0][2];
        const std::uint64_t addedEarlier = std::uint64_t(lanes[1][0]) + lanes[1][2];
        const std::uint64_t addedWithin = std::uint64_t(lanes[2][0]) + lanes[2][1] + lanes[2][2] + lanes[2][3];
        weighted
            = std::uint32_t((weighted + std::uint64_t(sum) * blocks * 16 + 16 * addedEarlier + addedWithin) % base);
        sum = std::uint32_t((sum + added) % base);
        length -= blocks * 16;
    }
#endif
    while (length > 0) {
        const std::size_t count = std::min(length, chunk);
        for (std::size_t i = 0; i < count; ++i) {
            sum += data[i];
            weighted += sum;
        }
        sum %= base;
        weighted %= base;
        data += count;
        length -= count;
    }
    return (weighted << 16) | sum;
}

} // namespace corvia
