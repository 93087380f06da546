#include "ProcessStart.h"

#include <QFile>
#include <QList>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace SkerrowKit::ProcessStart {

namespace {

constexpr qint64 largestStatFile = 1024 * 1024;

// Kernel files report a size of 0, so they are read to their end (within a bound).
std::optional<QByteArray> readKernelFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(largestStatFile);
}

std::optional<std::uint64_t> unsignedNumber(QByteArrayView text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

} // namespace

std::optional<double> startMilliseconds(const QByteArray& selfStat, const QByteArray& systemStat, long ticksPerSecond)
{
    if (ticksPerSecond <= 0)
        return std::nullopt;
    // The command name (field 2) is in parentheses and may itself hold spaces and parentheses;
    // the fields after it start past the last ")".
    const qsizetype close = selfStat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> rest = selfStat.mid(close + 1).simplified().split(' ');
    // rest[0] is field 3 (the state), so field 22 is rest[19].
    if (rest.size() < 20)
        return std::nullopt;
    const std::optional<std::uint64_t> startTicks = unsignedNumber(rest[19]);
    if (!startTicks)
        return std::nullopt;

    std::optional<std::uint64_t> bootSeconds;
    for (const QByteArray& line : systemStat.split('\n')) {
        if (line.startsWith("btime ")) {
            bootSeconds = unsignedNumber(line.mid(6).trimmed());
            break;
        }
    }
    if (!bootSeconds)
        return std::nullopt;
    return (double(*bootSeconds) + double(*startTicks) / double(ticksPerSecond)) * 1000.0;
}

std::int64_t millisecondsSinceStart(const QDateTime& now)
{
    const auto selfStat = readKernelFile(QStringLiteral("/proc/self/stat"));
    const auto systemStat = readKernelFile(QStringLiteral("/proc/stat"));
    if (!selfStat || !systemStat || !now.isValid())
        return 0;
    const std::optional<double> start = startMilliseconds(*selfStat, *systemStat, ::sysconf(_SC_CLK_TCK));
    if (!start)
        return 0;
    const double elapsed = double(now.toMSecsSinceEpoch()) - *start;
    if (!(elapsed > 0))
        return 0;
    if (elapsed >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(std::trunc(elapsed));
}

} // namespace SkerrowKit::ProcessStart
