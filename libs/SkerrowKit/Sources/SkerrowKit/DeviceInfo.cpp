#include "DeviceInfo.h"

#include <QLocale>
#include <QStringList>

#include <sys/utsname.h>
#include <unistd.h>

namespace SkerrowKit {
namespace {

QString unameField(const char* field)
{
    // The fields are fixed-size arrays; a field that fills its array has no terminator, so the
    // length is bounded by the array rather than found by strlen.
    return QString::fromUtf8(field, qsizetype(strnlen(field, sizeof(utsname::machine))));
}

std::uint64_t installedMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

} // namespace

DeviceInfo DeviceInfo::current()
{
    DeviceInfo device;
    utsname names {};
    if (uname(&names) == 0)
        device.osVersion = osVersionFromKernelRelease(unameField(names.release));
    else
        device.osVersion = osVersionFromKernelRelease(QString());
    device.model = modelIdentifier();
    device.locale = QLocale::system().name();
    device.physicalMemory = installedMemory();
    device.memoryClass = memoryClassFor(device.physicalMemory);
    return device;
}

QString DeviceInfo::modelIdentifier()
{
    if (qEnvironmentVariableIsSet("SIMULATOR_MODEL_IDENTIFIER"))
        return qEnvironmentVariable("SIMULATOR_MODEL_IDENTIFIER");
    utsname names {};
    if (uname(&names) != 0)
        return {};
    return unameField(names.machine);
}

QString DeviceInfo::memoryClassFor(std::uint64_t bytes)
{
    // Whole-number arithmetic: a double would round 2^64 - 1 bytes and half-gibibyte edges.
    constexpr std::uint64_t gibibyte = std::uint64_t(1) << 30;
    std::uint64_t gibibytes = bytes / gibibyte + (bytes % gibibyte >= gibibyte / 2 ? 1 : 0);
    if (gibibytes < 1)
        gibibytes = 1;
    return QString::number(gibibytes) + QStringLiteral("gb");
}

QString DeviceInfo::osVersionFromKernelRelease(const QString& release)
{
    // Read numbers separated by dots from the start; anything else ("-18-amd64", "+", "rc1")
    // ends the version.
    QStringList numbers;
    qsizetype i = 0;
    while (numbers.size() < 3) {
        const qsizetype start = i;
        while (i < release.size() && release[i].isDigit() && release[i].unicode() < 0x80)
            ++i;
        if (i == start)
            break;
        numbers << release.mid(start, i - start);
        if (i >= release.size() || release[i] != QLatin1Char('.'))
            break;
        ++i;
    }
    while (numbers.size() < 3)
        numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}

skerrow::v1::Device DeviceInfo::proto() const
{
    skerrow::v1::Device device;
    device.set_os_version(osVersion.toStdString());
    device.set_model(model.toStdString());
    device.set_locale(locale.toStdString());
    auto* screen = device.mutable_screen();
    screen->set_width(screenWidth);
    screen->set_height(screenHeight);
    screen->set_scale(screenScale);
    device.set_memory_class(memoryClass.toStdString());
    return device;
}

} // namespace SkerrowKit
