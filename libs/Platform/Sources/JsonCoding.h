#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// JSON coding shared by every module: serializers for Qt's string, identifier and date types,
// and strict readers that keep integers and doubles apart.
namespace Platform {

// A value that could not be decoded: a missing key, a wrong type or an unknown raw value.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that cannot be written as JSON, such as a non-finite number.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Dates are coded as seconds since 2001-01-01T00:00:00Z, with sub-second precision.
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// Required member `key` of object `json`; throws DecodingError when `json` is no object or
// the key is missing.
const nlohmann::json& requireKey(const nlohmann::json& json, const char* key);

// Reads `key` of `object` as T when it is present and not null, else none. Throws
// DecodingError when `object` is no object; a present value of the wrong type throws as T's
// decoding does.
template <typename T> std::optional<T> decodeOptional(const nlohmann::json& object, const char* key);

// Reads `key` of `object` as T when it is present and not null, else returns `fallback`. A
// present value of the wrong type still throws: only absence falls back.
template <typename T> T decodeOr(const nlohmann::json& object, const char* key, T fallback);

// Reads the required member `key` of `object` as T.
template <typename T> T decodeRequired(const nlohmann::json& object, const char* key);

// Strict readers: each throws DecodingError on a wrong JSON type.
double decodeDouble(const nlohmann::json& json, const char* what);
// Integers accept integral JSON numbers only; 12.5 or a boolean is refused.
qint64 decodeInteger(const nlohmann::json& json, const char* what);
bool decodeBool(const nlohmann::json& json, const char* what);
QString decodeString(const nlohmann::json& json, const char* what);
QUuid decodeUuid(const nlohmann::json& json, const char* what);
QDateTime decodeDate(const nlohmann::json& json, const char* what);

// Writes a Double, refusing NaN and infinities as the platform's encoder does.
nlohmann::json encodeDouble(double value, const char* what);

// The text of a JSON value for error messages.
std::string describeJsonType(const nlohmann::json& json);

} // namespace Platform

namespace nlohmann {

template <> struct adl_serializer<QString> {
    static void to_json(json& j, const QString& value) { j = value.toStdString(); }
    static void from_json(const json& j, QString& value) { value = Platform::decodeString(j, "string"); }
};

template <> struct adl_serializer<QUuid> {
    static void to_json(json& j, const QUuid& value);
    static void from_json(const json& j, QUuid& value) { value = Platform::decodeUuid(j, "identifier"); }
};

template <> struct adl_serializer<QDateTime> {
    static void to_json(json& j, const QDateTime& value) { j = Platform::referenceSeconds(value); }
    static void from_json(const json& j, QDateTime& value) { value = Platform::decodeDate(j, "date"); }
};

} // namespace nlohmann

// The decode helpers, after the serializers of Qt's types that they may instantiate.
namespace Platform {

template <typename T> std::optional<T> decodeOptional(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        throw DecodingError(
            std::string("Unable to decode ") + key + ": expected an object, found " + describeJsonType(object));
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return it->template get<T>();
}

template <typename T> T decodeOr(const nlohmann::json& object, const char* key, T fallback)
{
    auto value = decodeOptional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

template <typename T> T decodeRequired(const nlohmann::json& object, const char* key)
{
    return requireKey(object, key).template get<T>();
}

} // namespace Platform
