#pragma once

#include "RawValueEnum.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <map>
#include <optional>

namespace SkerrowKit {

// The build channel and the write key of each ingest environment. Keys are secrets of a
// kind: this type has no debug output, and nothing may log a key it holds.
struct SkerrowAppKeys {
    enum class Channel { development, production };
    enum class Environment { dev, preview, prod };
    // The store environment a copy's verified purchase record names.
    enum class StoreEnvironment { sandbox, production, xcode, unknown };

    Channel channel = Channel::development;
    std::map<Environment, QString> keys;

    // The keys the build's information table carries under "SkerrowWriteKeys", with the
    // channel of "SkerrowBuildChannel"; none unless all three keys are text beginning with
    // "sw_". Extra entries are ignored.
    static std::optional<SkerrowAppKeys> fromInfo(const QVariantMap& info);

    // The channel "SkerrowBuildChannel" names; none when it is missing, not text or unknown.
    static std::optional<Channel> channelOf(const QVariantMap& info);

    // Keys made at run time for a build without stored ones: "sw_<appID>_<environment>_" and
    // the first 8 bytes of SHA-256("<bundleID>/<environment>") in lower-case hex. The same
    // identifiers always give the same keys.
    static SkerrowAppKeys derived(const QString& appID, const QString& bundleID, Channel channel);

    // The production ingest service's base address.
    static QUrl host();

    // The key of `environment`, or the empty text when there is none.
    QString key(Environment environment) const;

    bool operator==(const SkerrowAppKeys&) const = default;
};

} // namespace SkerrowKit

template <> struct Platform::RawValues<SkerrowKit::SkerrowAppKeys::Channel> {
    using C = SkerrowKit::SkerrowAppKeys::Channel;
    static constexpr Platform::RawValueTable<C, 2> table { {
        { C::development, "development" },
        { C::production, "production" },
    } };
};

template <> struct Platform::RawValues<SkerrowKit::SkerrowAppKeys::Environment> {
    using E = SkerrowKit::SkerrowAppKeys::Environment;
    static constexpr Platform::RawValueTable<E, 3> table { {
        { E::dev, "dev" },
        { E::preview, "preview" },
        { E::prod, "prod" },
    } };
};

template <> struct Platform::RawValues<SkerrowKit::SkerrowAppKeys::StoreEnvironment> {
    using S = SkerrowKit::SkerrowAppKeys::StoreEnvironment;
    static constexpr Platform::RawValueTable<S, 4> table { {
        { S::sandbox, "sandbox" },
        { S::production, "production" },
        { S::xcode, "xcode" },
        { S::unknown, "unknown" },
    } };
};
