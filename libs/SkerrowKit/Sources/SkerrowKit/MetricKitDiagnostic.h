#pragma once

#include "RawValueEnum.h"

#include <QByteArray>

namespace SkerrowKit {

// A diagnostic report delivered by the operating system after the fact. Linux has no such
// service, so nothing in this system makes one; the command that carries them exists so that
// the worker's handling stays complete.
struct MetricKitDiagnostic {
    enum class Kind { crash, hang, cpuException, diskWriteException, launch };

    Kind kind = Kind::crash;
    QByteArray payload;

    bool operator==(const MetricKitDiagnostic&) const = default;
};

} // namespace SkerrowKit

template <> struct Platform::RawValues<SkerrowKit::MetricKitDiagnostic::Kind> {
    using K = SkerrowKit::MetricKitDiagnostic::Kind;
    static constexpr Platform::RawValueTable<K, 5> table { {
        { K::crash, "crash" },
        { K::hang, "hang" },
        { K::cpuException, "cpuException" },
        { K::diskWriteException, "diskWriteException" },
        { K::launch, "launch" },
    } };
};
