/*
 * Typed lookups of request fields: each one parses the body as JSON through member, falls back to
 * the query map, and converts what it found to the requested type.
 */
#include "BridgeRequest.h"

#include <QLocale>

#include <nlohmann/json.hpp>

namespace AXFixtureBridge {

namespace {

std::optional<nlohmann::json> member(const QByteArray& body, const QString& key)
{
    if (body.isEmpty())
        return std::nullopt;
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so gives
    // no member.
    auto fields = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!fields.is_object())
        return std::nullopt;
    auto found = fields.find(key.toStdString());
    if (found == fields.end())
        return std::nullopt;
    return *found;
}

} // namespace

std::optional<QString> BridgeRequest::string(const QString& key) const
{
    if (auto field = member(body, key)) {
        if (field->is_string())
            return QString::fromStdString(field->get<std::string>());
        if (field->is_boolean())
            return field->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
        // Unsigned is tested before integer because unsigned numbers also count as integers, and
        // values above the qint64 range would not convert.
        if (field->is_number_unsigned())
            return QString::number(field->get<quint64>());
        if (field->is_number_integer())
            return QString::number(field->get<qint64>());
        // Shortest text that reads back to the same double, so 0.1 gives "0.1".
        if (field->is_number_float())
            return QString::number(field->get<double>(), 'g', QLocale::FloatingPointShortest);
        return QString::fromStdString(field->dump());
    }
    auto item = query.constFind(key);
    if (item != query.constEnd())
        return *item;
    return std::nullopt;
}

std::optional<double> BridgeRequest::number(const QString& key) const
{
    // A string member such as "2.5" is not a number here; it is read through string() below.
    if (auto field = member(body, key); field && field->is_number())
        return field->get<double>();
    auto text = string(key);
    if (!text)
        return std::nullopt;
    bool parsed = false;
    const double value = text->toDouble(&parsed);
    return parsed ? std::optional(value) : std::nullopt;
}

std::optional<bool> BridgeRequest::boolean(const QString& key) const
{
    if (auto field = member(body, key); field && field->is_boolean())
        return field->get<bool>();
    auto text = string(key);
    if (!text)
        return std::nullopt;
    // Any other text, such as "yes", gives false rather than absent.
    return *text == QLatin1String("true") || *text == QLatin1String("1");
}

} // namespace AXFixtureBridge
