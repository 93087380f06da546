/*
 * Builds JSON replies: ok and error set the "ok" flag and pass the object to json, which swaps
 * non-finite numbers for zero through a recursive copy before writing the text, and serialized
 * frames the body as an HTTP/1.1 response.
 */
#include "BridgeResponse.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace AXFixtureBridge {

namespace {

// Caps the listed paths only; non_finite_count still gives the full total.
constexpr size_t reportedPaths = 20;

// A cheap scan first, so a value with only finite numbers is never rebuilt.
bool hasNonFinite(const nlohmann::json& value)
{
    if (value.is_number_float())
        return !std::isfinite(value.get<double>());
    if (value.is_structured())
        return std::any_of(value.begin(), value.end(), [](const nlohmann::json& item) { return hasNonFinite(item); });
    return false;
}

// Paths join member keys with "." and indices as "[n]", with no leading dot at the top:
// {"a":{"b":[1,NaN]}} reports "a.b[1]".
nlohmann::json sanitized(const nlohmann::json& value, const std::string& path, std::vector<std::string>& report)
{
    if (value.is_object()) {
        auto result = nlohmann::json::object();
        for (const auto& [key, member] : value.items())
            result[key] = sanitized(member, path.empty() ? key : path + "." + key, report);
        return result;
    }
    if (value.is_array()) {
        auto result = nlohmann::json::array();
        for (size_t index = 0; index < value.size(); ++index)
            result.push_back(sanitized(value[index], path + "[" + std::to_string(index) + "]", report));
        return result;
    }
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        report.push_back(path);
        // Replaced by the integer 0.
        return 0;
    }
    return value;
}

} // namespace

BridgeResponse BridgeResponse::ok(nlohmann::json entries)
{
    if (!entries.is_object())
        entries = nlohmann::json::object();
    entries["ok"] = true;
    return json(entries, 200);
}

BridgeResponse BridgeResponse::error(const QString& message, int status, nlohmann::json extra)
{
    if (!extra.is_object())
        extra = nlohmann::json::object();
    extra["ok"] = false;
    extra["error"] = message.toStdString();
    return json(extra, status);
}

BridgeResponse BridgeResponse::json(const nlohmann::json& value, int status)
{
    BridgeResponse response { status, QStringLiteral("application/json"), {} };
    nlohmann::json written = value;
    if (hasNonFinite(value)) {
        std::vector<std::string> report;
        written = sanitized(value, {}, report);
        // Only an object can take the extra members; a top-level array or number still gets its
        // zeros but no report.
        if (!report.empty() && written.is_object()) {
            std::sort(report.begin(), report.end());
            const auto count = report.size();
            // With 25 bad paths, the first 20 in sorted order are listed and the count is 25.
            report.resize(std::min(count, reportedPaths));
            written["non_finite_fields"] = report;
            written["non_finite_count"] = count;
        }
    }
    // dump throws on text that is not valid UTF-8.
    try {
        // Objects keep their keys sorted, so the text is sorted at every level.
        const auto text = written.dump();
        response.body = QByteArray(text.data(), qsizetype(text.size()));
    } catch (const nlohmann::json::exception&) {
        response.body.clear();
    }
    return response;
}

QString BridgeResponse::statusText() const
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 400:
        return QStringLiteral("Bad Request");
    case 404:
        return QStringLiteral("Not Found");
    case 409:
        return QStringLiteral("Conflict");
    case 500:
        return QStringLiteral("Internal Server Error");
    default:
        // Any other code, such as 503, gives "Status 503".
        return QStringLiteral("Status %1").arg(status);
    }
}

QByteArray BridgeResponse::serialized() const
{
    QByteArray bytes;
    // 128 bytes of room for the header lines.
    bytes.reserve(body.size() + 128);
    bytes += "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText().toUtf8() + "\r\n";
    bytes += "Content-Type: " + contentType.toUtf8() + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += body;
    return bytes;
}

} // namespace AXFixtureBridge
