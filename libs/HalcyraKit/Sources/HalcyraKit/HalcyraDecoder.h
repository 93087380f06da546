#pragma once

#include "JsonCoding.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace HalcyraKit {

// Reads the account client's coded values. Replies of the account service have snake_case keys
// and dates in the internet format; values this device keeps (keychain items, the cached
// snapshot) have the declared camelCase keys and plain dates, seconds since 2001-01-01. Each
// coded type reads its declared keys in `static T decode(const nlohmann::json&, const
// HalcyraDecoder&)` and asks the decoder only for what the two codings do differently.
class HalcyraDecoder {
public:
    // The decoder of every successful reply of the account service.
    static HalcyraDecoder service() { return HalcyraDecoder(Coding::service); }
    // The decoder of values this device encoded itself with to_json.
    static HalcyraDecoder plain() { return HalcyraDecoder(Coding::plain); }

    // Decodes a whole value. For the service every key of every object, at any depth, is
    // converted from snake_case first, so the types only ever see their declared keys.
    template <typename T> T decode(const nlohmann::json& json) const
    {
        if (m_coding == Coding::service)
            return T::decode(convertKeysFromSnakeCase(json), *this);
        return T::decode(json, *this);
    }

    // The optional date member `key` of `object`: none when it is missing or null. A value of
    // the wrong type, or a service date that does not read, throws.
    std::optional<QDateTime> optionalDate(const nlohmann::json& object, const char* key) const;

    // A service key in its declared form, as the platform's decoder converts it: a key without
    // "_" stays as it is; otherwise leading and trailing "_" are kept, the pieces between are
    // split at "_" with empty pieces dropped, the first piece is lower-cased and every later
    // piece gets an upper-case first letter and a lower-case rest. "site_URL" becomes "siteUrl",
    // so "challenge_id" reads a member "challengeId" and never "challengeID".
    static QString convertFromSnakeCase(const QString& key);
    // `json` with convertFromSnakeCase applied to the keys of every object in it. When two keys
    // convert to the same name the first one in the object's order wins.
    static nlohmann::json convertKeysFromSnakeCase(const nlohmann::json& json);

private:
    enum class Coding { service, plain };
    explicit HalcyraDecoder(Coding coding)
        : m_coding(coding)
    {
    }

    Coding m_coding;
};

// An identifier in the standard hyphenated form, 8-4-4-4-12 hexadecimal digits in either case.
// Braces and every other shape are refused (QUuid alone would take braces).
std::optional<QUuid> uuidFromHyphenatedText(const QString& text);
QUuid decodeHyphenatedUuid(const nlohmann::json& json, const char* what);

// A URL read from text, none when the text is empty or does not parse.
std::optional<QUrl> urlFromText(const QString& text);

} // namespace HalcyraKit
