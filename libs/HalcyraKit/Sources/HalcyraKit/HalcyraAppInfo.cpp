/*
 * Reads one apps-list entry from the service's JSON and codes it as plain JSON for the device.
 * Only "id" and "name" are required; every other member falls back to empty text, false or none.
 * from_json reuses the plain decoder, so cached entries are read by the same rules.
 */
#include "HalcyraAppInfo.h"

#include "HalcyraDecoder.h"

namespace HalcyraKit {

HalcyraAppInfo HalcyraAppInfo::decode(const nlohmann::json& object, const HalcyraDecoder& decoder)
{
    HalcyraAppInfo app;
    app.id = Platform::decodeRequired<QString>(object, "id");
    app.name = Platform::decodeRequired<QString>(object, "name");
    // A missing or null summary, platforms or category becomes empty text rather than a failure.
    app.summary = Platform::decodeOr<QString>(object, "summary", {});
    app.platforms = Platform::decodeOr<QString>(object, "platforms", {});
    app.category = Platform::decodeOr<QString>(object, "category", {});
    app.released = Platform::decodeOr<bool>(object, "released", false);
    app.bundleId = Platform::decodeOptional<QString>(object, "bundleId");
    // A site address the service got wrong must not cost the user the whole apps list.
    if (const auto site = Platform::decodeOptional<QString>(object, "siteUrl"))
        app.siteUrl = urlFromText(*site);
    // The dates go through the decoder that was passed in, not the Platform helpers, so the
    // decoder decides how date text is read.
    app.firstUsedAt = decoder.optionalDate(object, "firstUsedAt");
    app.lastUsedAt = decoder.optionalDate(object, "lastUsedAt");
    return app;
}

void to_json(nlohmann::json& json, const HalcyraAppInfo& app)
{
    // Members that always have a value are always written; the optional ones below only when
    // present, so an absent value stays absent when read back.
    json = { { "id", app.id }, { "name", app.name }, { "summary", app.summary }, { "platforms", app.platforms },
        { "category", app.category }, { "released", app.released } };
    if (app.bundleId)
        json["bundleId"] = *app.bundleId;
    if (app.siteUrl)
        json["siteUrl"] = app.siteUrl->toString(QUrl::FullyEncoded);
    if (app.firstUsedAt)
        json["firstUsedAt"] = *app.firstUsedAt;
    if (app.lastUsedAt)
        json["lastUsedAt"] = *app.lastUsedAt;
}

void from_json(const nlohmann::json& json, HalcyraAppInfo& app)
{
    app = HalcyraDecoder::plain().decode<HalcyraAppInfo>(json);
}

} // namespace HalcyraKit
