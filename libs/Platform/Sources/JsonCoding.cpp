/*
 * Implements the strict JSON readers and writers declared alongside. Every decoder checks the JSON
 * type first and throws DecodingError naming the expected and found types; the templates
 * decodeOptional, decodeOr and decodeRequired reach these readers through get<T>() and the
 * adl_serializer specialisations. Dates travel as fractional seconds from a fixed UTC reference
 * instant and are rounded to whole milliseconds on the way back.
 */
#include "JsonCoding.h"

#include "UuidText.h"

namespace Platform {

namespace {

const QDateTime& referenceDate()
{
    // A function-local static, so the reference instant is built on first use and its
    // initialisation is thread-safe under C++ rules.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Bound on the absolute seconds for decodeDate: 1e13 seconds is 1e16 milliseconds, well inside
// qint64's roughly 9.2e18, so the conversion in dateFromReferenceSeconds cannot overflow.
constexpr double maximumReferenceSeconds = 1.0e13;

[[noreturn]] void wrongType(const nlohmann::json& json, const char* what, const char* expected)
{
    throw DecodingError(
        std::string("Unable to decode ") + what + ": expected " + expected + ", found " + describeJsonType(json));
}

} // namespace

double referenceSeconds(const QDateTime& date)
{
    // The millisecond difference is divided by 1000, so sub-second precision survives: one and a
    // half seconds past the reference gives 1.5.
    return double(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond instead of truncating: 1.0009 seconds gives 1001 ms rather
    // than 1000.
    const double msecs = std::round(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(referenceDate().toMSecsSinceEpoch() + qint64(msecs), Qt::UTC);
}

const nlohmann::json& requireKey(const nlohmann::json& json, const char* key)
{
    // The key doubles as the subject of the message, so a non-object reports the key it was
    // searched for.
    if (!json.is_object())
        wrongType(json, key, "an object");
    const auto it = json.find(key);
    if (it == json.end())
        throw DecodingError(std::string("Unable to decode: the key \"") + key + "\" is missing");
    return *it;
}

double decodeDouble(const nlohmann::json& json, const char* what)
{
    if (!json.is_number())
        wrongType(json, what, "a number");
    return json.get<double>();
}

qint64 decodeInteger(const nlohmann::json& json, const char* what)
{
    if (json.is_number_integer()) {
        // nlohmann keeps large non-negative literals as unsigned; above qint64's maximum,
        // get<qint64> would wrap, so those values are refused.
        if (json.is_number_unsigned() && json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongType(json, what, "an integer in range");
        return json.get<qint64>();
    }
    if (json.is_number_float()) {
        // An integral number written with a fraction part ("100.0") is still that integer.
        const double value = json.get<double>();
        // The 9e15 bound stays below 2^53, where every integer is exact in a double: 100.0 returns
        // 100, while 12.5 or 1e16 falls through to the error.
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
            return qint64(value);
    }
    // Booleans, strings and every other type end here; wrongType never returns.
    wrongType(json, what, "an integer");
}

bool decodeBool(const nlohmann::json& json, const char* what)
{
    if (!json.is_boolean())
        wrongType(json, what, "a boolean");
    return json.get<bool>();
}

QString decodeString(const nlohmann::json& json, const char* what)
{
    if (!json.is_string())
        wrongType(json, what, "a string");
    return QString::fromStdString(json.get_ref<const std::string&>());
}

QUuid decodeUuid(const nlohmann::json& json, const char* what)
{
    const QString text = decodeString(json, what);
    const auto uuid = uuidFromText(text);
    if (!uuid)
        throw DecodingError(
            std::string("Unable to decode ") + what + ": \"" + text.toStdString() + "\" is not an identifier");
    return *uuid;
}

QDateTime decodeDate(const nlohmann::json& json, const char* what)
{
    const double seconds = decodeDouble(json, what);
    // A date must fit the millisecond count it becomes; anything beyond a few thousand
    // centuries either way is damage, not a date.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maximumReferenceSeconds)
        wrongType(json, what, "a date within range");
    return dateFromReferenceSeconds(seconds);
}

nlohmann::json encodeDouble(double value, const char* what)
{
    // Checked here because nlohmann would otherwise write NaN or infinity as null, and the error
    // would be lost.
    if (!std::isfinite(value))
        throw EncodingError(std::string("Unable to encode ") + what + ": the number is not finite");
    return value;
}

std::string describeJsonType(const nlohmann::json& json)
{
    // nlohmann's type names, such as "object", "string" or "number".
    return json.type_name();
}

} // namespace Platform

namespace nlohmann {

void adl_serializer<QUuid>::to_json(json& j, const QUuid& value)
{
    // Written in uuidText's form, which decodeUuid reads back through uuidFromText.
    j = Platform::uuidText(value).toStdString();
}

} // namespace nlohmann
