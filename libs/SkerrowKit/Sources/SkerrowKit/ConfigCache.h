#pragma once

#include "RemoteConfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace SkerrowKit {

// The remote configuration kept between launches ("config.json" in the service's folder), so
// that it applies from the start of the next launch, before any network call.
//
// The file is one JSON object: "disabled" and "reportBackgroundOOM" (Booleans),
// "minSupportedVersion" (a string), "eventSampleRate" (a number), "allowedEventNames" (an array
// of strings), "hangThresholdMs", "hangSampleMs" and "ttlSeconds" (integers), all required, and
// "fetchedAt" (seconds since 2001-01-01T00:00:00Z), present only when the time is known. Other
// keys are ignored.
struct ConfigCache {
    QString path;

    // The cached configuration; the defaults when there is none or it cannot be read.
    RemoteConfig load() const;
    // Replaces the file whole (private, 0600); a configuration that cannot be written (a sample
    // rate that is not finite) or a failed write leaves the previous file.
    void save(const RemoteConfig& config) const;
    // Deletes the file; failures are ignored.
    void clear() const;

    // The file's content for a configuration; none when a value has no JSON form.
    static std::optional<QByteArray> encode(const RemoteConfig& config);
    // The configuration in a file's content; none when it is not JSON, a required key is
    // missing or any value has the wrong type (an integer field holding 1.5, for instance).
    static std::optional<RemoteConfig> decode(QByteArrayView json);
};

} // namespace SkerrowKit
