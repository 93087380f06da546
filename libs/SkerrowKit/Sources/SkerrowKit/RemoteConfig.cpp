/*
 * Turns a GetConfig response into working settings, and compares dotted version strings for the
 * kill switch. The constructor substitutes defaults for unset or non-positive fields. compare pads
 * the shorter version with zeros. killSwitchApplies combines the outright switch with the
 * minimum-version check.
 */
#include "RemoteConfig.h"

#include "DecimalInteger.h"

#include <algorithm>
#include <vector>

namespace SkerrowKit {
namespace {

std::vector<std::int64_t> versionNumbers(const QString& version)
{
    std::vector<std::int64_t> numbers;
    // Parsing is per piece, so "1.x.3" becomes 1, 0, 3.
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts))
        numbers.push_back(Platform::parseDecimalInteger(piece).value_or(0));
    return numbers;
}

} // namespace

// Only an exact zero is replaced; a negative or above-one sample rate is kept as given.
RemoteConfig::RemoteConfig(const skerrow::v1::GetConfigResponse& response, std::optional<QDateTime> fetched)
    : disabled(response.disabled())
    , minSupportedVersion(QString::fromStdString(response.min_supported_version()))
    , eventSampleRate(response.event_sample_rate() == 0.0 ? 1.0 : response.event_sample_rate())
    , ttlSeconds(response.ttl_seconds() > 0 ? response.ttl_seconds() : 3600)
    , fetchedAt(std::move(fetched))
{
    for (const std::string& name : response.allowed_event_names())
        allowedEventNames.append(QString::fromStdString(name));
    // Without a crash block the member defaults of 250, 2000 and false stay.
    if (response.has_crash()) {
        const auto& crash = response.crash();
        hangThresholdMs = crash.hang_threshold_ms() > 0 ? crash.hang_threshold_ms() : 250;
        hangSampleMs = crash.hang_sample_ms() > 0 ? crash.hang_sample_ms() : 2000;
        reportBackgroundOOM = crash.report_background_oom();
    }
}

std::strong_ordering RemoteConfig::compare(const QString& a, const QString& b)
{
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Padding with 0 makes "2.4" and "2.4.0" equal: the third step compares 0 with 0.
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x <=> y;
    }
    return std::strong_ordering::equal;
}

bool RemoteConfig::killSwitchApplies(const QString& appVersion) const
{
    if (disabled)
        return true;
    // An empty minimum disables the version check; for example, minimum "3.1" with app "3.0.9"
    // compares 0 < 1 at the second piece, so it applies.
    return !minSupportedVersion.isEmpty() && compare(appVersion, minSupportedVersion) < 0;
}

} // namespace SkerrowKit
