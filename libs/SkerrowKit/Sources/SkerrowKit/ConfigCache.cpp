/*
 * Keeps a RemoteConfig in a JSON file between launches. save encodes it with encode and replaces
 * the file whole; load reads a bounded number of bytes and decodes them, falling back to the
 * defaults; clear deletes the file. encode and decode are pure and mirror each other key for key,
 * so a key added to encode but not to decode, or made required in decode but not written, makes
 * every saved file decode to none and load return the defaults.
 */
#include "ConfigCache.h"

#include "DiagnosticsFiles.h"
#include "JsonCoding.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <unistd.h>

namespace SkerrowKit {

namespace {

// The file holds a few settings and a list of event names; anything near this size is damage.
constexpr qint64 largestConfigFile = 4 * 1024 * 1024;

} // namespace

std::optional<QByteArray> ConfigCache::encode(const RemoteConfig& config)
{
    nlohmann::json json = nlohmann::json::object();
    try {
        json["disabled"] = config.disabled;
        json["minSupportedVersion"] = config.minSupportedVersion;
        // A value without a JSON form, such as a sample rate that is not finite, ends in the catch
        // below, so encode gives none and save writes nothing.
        json["eventSampleRate"] = Platform::encodeDouble(config.eventSampleRate, "eventSampleRate");
        json["allowedEventNames"] = nlohmann::json::array();
        for (const QString& name : config.allowedEventNames)
            json["allowedEventNames"].push_back(name);
        json["hangThresholdMs"] = config.hangThresholdMs;
        json["hangSampleMs"] = config.hangSampleMs;
        json["reportBackgroundOOM"] = config.reportBackgroundOOM;
        json["ttlSeconds"] = config.ttlSeconds;
        // An unset time leaves the key out, and decode reads its absence back as none.
        if (config.fetchedAt)
            json["fetchedAt"] = *config.fetchedAt;
    } catch (const Platform::EncodingError&) {
        return std::nullopt;
    }
    // The replace handler turns invalid UTF-8 in any string into U+FFFD, so dump does not throw on
    // bad text.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<RemoteConfig> ConfigCache::decode(QByteArrayView bytes)
{
    // With exceptions off, malformed text parses to a discarded value, which fails is_object
    // below, so nothing throws here.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    using Platform::requireKey;
    RemoteConfig config;
    try {
        config.disabled = Platform::decodeBool(requireKey(json, "disabled"), "disabled");
        config.minSupportedVersion
            = Platform::decodeString(requireKey(json, "minSupportedVersion"), "minSupportedVersion");
        config.eventSampleRate = Platform::decodeDouble(requireKey(json, "eventSampleRate"), "eventSampleRate");
        const nlohmann::json& names = requireKey(json, "allowedEventNames");
        // Checked explicitly because iterating an object or a scalar would not fail on its own.
        if (!names.is_array())
            return std::nullopt;
        for (const nlohmann::json& name : names)
            config.allowedEventNames.append(Platform::decodeString(name, "allowedEventNames"));
        config.hangThresholdMs = Platform::decodeInteger(requireKey(json, "hangThresholdMs"), "hangThresholdMs");
        config.hangSampleMs = Platform::decodeInteger(requireKey(json, "hangSampleMs"), "hangSampleMs");
        config.reportBackgroundOOM
            = Platform::decodeBool(requireKey(json, "reportBackgroundOOM"), "reportBackgroundOOM");
        config.ttlSeconds = Platform::decodeInteger(requireKey(json, "ttlSeconds"), "ttlSeconds");
        config.fetchedAt = Platform::decodeOptional<QDateTime>(json, "fetchedAt");
    } catch (const Platform::DecodingError&) {
        return std::nullopt;
    }
    return config;
}

RemoteConfig ConfigCache::load() const
{
    const std::optional<QByteArray> bytes = DiagnosticsFiles::readBounded(path, largestConfigFile);
    if (!bytes)
        return RemoteConfig();
    // Content that does not decode gives the defaults, the same as a missing or unreadable file.
    return decode(*bytes).value_or(RemoteConfig());
}

void ConfigCache::save(const RemoteConfig& config) const
{
    // When encoding fails, nothing is written and the previous file stays.
    if (const std::optional<QByteArray> bytes = encode(config))
        DiagnosticsFiles::tryReplaceWhole(path, *bytes);
}

void ConfigCache::clear() const
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace SkerrowKit
