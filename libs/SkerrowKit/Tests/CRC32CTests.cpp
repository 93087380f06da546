// The CRC-32C against values from an independent implementation (Python's crcmod, computed once
// and written down in FeedbackTestFiles.h) and against a bit-at-a-time reference that shares
// nothing with the table-driven code.
#include "CRC32C.h"
#include "FeedbackTestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>

using namespace SkerrowKit;

namespace {

std::uint32_t bitwiseCrc32c(QByteArrayView bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace

TEST(CRC32C, AgreesWithCrcmod)
{
    EXPECT_EQ(CRC32C::checksum("123456789"), 0xE3069283u);
    for (const auto& [size, expected] : FeedbackTestFiles::crcmodValues)
        EXPECT_EQ(CRC32C::checksum(FeedbackTestFiles::generated(size)), expected) << size;
}

TEST(CRC32C, AgreesWithABitwiseReferenceAtEveryLengthAlignmentAndSplit)
{
    std::mt19937 random(7);
    QByteArray bytes(300, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    for (qsizetype offset = 0; offset < 8; ++offset)
        for (qsizetype length = 0; length + offset <= 80; ++length) {
            const QByteArrayView piece = QByteArrayView(bytes).sliced(offset, length);
            const std::uint32_t expected = bitwiseCrc32c(piece);
            ASSERT_EQ(CRC32C::checksum(piece), expected) << offset << "+" << length;
            // Fed in two pieces, the register carries across.
            for (qsizetype split = 0; split <= length; split += 3) {
                const std::uint32_t first = CRC32C::update(CRC32C::initial, piece.data(), std::size_t(split));
                const std::uint32_t both = CRC32C::update(first, piece.data() + split, std::size_t(length - split));
                ASSERT_EQ(CRC32C::finish(both), expected) << offset << "+" << length << " split " << split;
            }
        }
}
