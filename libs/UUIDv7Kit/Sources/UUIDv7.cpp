#include "UUIDv7.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>

#include <sys/random.h>

namespace UUIDv7Kit::UUIDv7 {
namespace {

// 16 bytes from getrandom(2). It blocks only until the kernel's pool is first seeded, and an
// interrupted call is resumed; should the call be unavailable, Qt's system generator (the same
// kernel source through another door) fills the rest, so making an identifier never fails.
std::array<unsigned char, 16> randomBytes()
{
    std::array<unsigned char, 16> bytes {};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += std::size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        for (; filled < bytes.size(); ++filled)
            bytes[filled] = static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
    }
    return bytes;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

quint64 milliseconds(double secondsSince1970)
{
    // std::round rounds halves away from zero; NaN fails both comparisons below and lands on 0.
    const double ms = std::round(secondsSince1970 * 1000.0);
    if (ms >= double(maxMilliseconds))
        return maxMilliseconds;
    if (!(ms > 0.0))
        return 0;
    return quint64(ms);
}

QUuid make(double secondsSince1970)
{
    const quint64 ms = milliseconds(secondsSince1970);
    auto bytes = randomBytes();
    for (int i = 0; i < 6; ++i)
        bytes[std::size_t(i)] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x70);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QUuid make(const QDateTime& date)
{
    return make(date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0);
}

QString text(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

std::optional<QDateTime> timestamp(QStringView text)
{
    // Only hyphens are removed, so digits of other forms (braces, blanks) make the text fail.
    std::array<int, 32> digits {};
    std::size_t count = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('-'))
            continue;
        const int value = hexValue(c);
        if (value < 0 || count == digits.size())
            return std::nullopt;
        digits[count++] = value;
    }
    if (count != digits.size() || digits[12] != 7)
        return std::nullopt;
    qint64 ms = 0;
    for (std::size_t i = 0; i < 12; ++i)
        ms = ms * 16 + digits[i];
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace UUIDv7Kit::UUIDv7
