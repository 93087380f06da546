#pragma once

#include "skerrow/v1/config.pb.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace SkerrowKit {

// The diagnostics service's own form of the settings that the ingest service returns from
// GetConfig: the response's fields with their "not given" values replaced by the working
// defaults, and the time the answer arrived. A default-constructed value is what applies when
// nothing has been fetched yet.
struct RemoteConfig {
    bool disabled = false;
    QString minSupportedVersion;
    double eventSampleRate = 1.0;
    QStringList allowedEventNames;
    std::int64_t hangThresholdMs = 250;
    std::int64_t hangSampleMs = 2000;
    bool reportBackgroundOOM = false;
    std::int64_t ttlSeconds = 3600;
    std::optional<QDateTime> fetchedAt;

    RemoteConfig() = default;

    // A sample rate of zero (either sign, which is also what an absent field reads as) means
    // every session; a crash block that is absent or holds times of 0 or less gives 250 ms and
    // 2000 ms; a time to live of 0 or less gives an hour. The trace rate, log severity and
    // conversion events are not taken over.
    RemoteConfig(const skerrow::v1::GetConfigResponse& response, std::optional<QDateTime> fetchedAt);

    bool operator==(const RemoteConfig&) const = default;

    // Compares two versions component by component from the left: split at ".", empty pieces
    // dropped, a piece that is not a decimal integer counting as 0, a missing piece as 0. So
    // 2.4 equals 2.4.0, 2.10 is newer than 2.9.5, and 1.2-beta compares as 1.0. Less means the
    // first version is older.
    static std::strong_ordering compare(const QString& a, const QString& b);

    // True when the settings switch diagnostics off for an application of `appVersion`: they
    // say so outright, or they name a minimum version that `appVersion` is older than.
    bool killSwitchApplies(const QString& appVersion) const;
};

} // namespace SkerrowKit
