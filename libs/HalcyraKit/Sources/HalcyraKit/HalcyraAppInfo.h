#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace HalcyraKit {

class HalcyraDecoder;

// One entry of the apps list of the account service, identified by `id`. "id" and "name" are
// required; every other member may be missing or null (empty texts, false, none).
struct HalcyraAppInfo {
    QString id;
    QString name;
    QString summary;
    // A display text that lists the platforms.
    QString platforms;
    QString category;
    bool released = false;
    std::optional<QString> bundleId;
    // Read as text and then parsed: an empty or unparsable site_url is none, not a failure.
    std::optional<QUrl> siteUrl;
    // The account's first and most recent use of the app; a last use means the user has used it.
    std::optional<QDateTime> firstUsedAt;
    std::optional<QDateTime> lastUsedAt;

    bool operator==(const HalcyraAppInfo&) const = default;

    static HalcyraAppInfo decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

// Plain coding with the declared keys; siteUrl is written as the URL's text.
void to_json(nlohmann::json& json, const HalcyraAppInfo& app);
void from_json(const nlohmann::json& json, HalcyraAppInfo& app);

} // namespace HalcyraKit
