#pragma once

#include "skerrow/v1/client.pb.h"

#include <QString>

#include <cstdint>

namespace SkerrowKit {

// Facts about the machine that every request's client envelope carries, gathered once when
// the diagnostics service is created.
struct DeviceInfo {
    // The kernel's version as major.minor.patch, e.g. 6.1.0.
    QString osVersion;
    // The machine's hardware name (the architecture, e.g. x86_64).
    QString model;
    // The user's locale, e.g. en_US.
    QString locale;
    // A desktop has no one screen to report: 0 by 0 at scale 1.
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    double screenScale = 1.0;
    // Installed memory in bytes; kept on the machine, only its class is sent.
    std::uint64_t physicalMemory = 0;
    // The installed memory in whole gibibytes followed by "gb".
    QString memoryClass;

    bool operator==(const DeviceInfo&) const = default;

    // The facts of the running machine. Never fails: what cannot be read is empty or 0.
    static DeviceInfo current();

    // SIMULATOR_MODEL_IDENTIFIER when the environment has it (with any value, even empty),
    // else the machine field of uname(2); empty when that cannot be read.
    static QString modelIdentifier();

    // The byte count in gibibytes, rounded to the nearest whole number with halves away from
    // zero, at least 1, followed by "gb": 16 GiB gives "16gb", 1.5 GiB "2gb", 0 bytes "1gb".
    static QString memoryClassFor(std::uint64_t bytes);

    // The first three numbers of a kernel release ("6.1.0-18-amd64" gives "6.1.0"); numbers the
    // release does not have are 0, so "6.8" gives "6.8.0".
    static QString osVersionFromKernelRelease(const QString& release);

    // The device message; its screen is always present.
    skerrow::v1::Device proto() const;
};

} // namespace SkerrowKit
