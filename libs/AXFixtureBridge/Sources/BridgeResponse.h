#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace AXFixtureBridge {

// The reply a route handler returns. Replies are JSON objects written with sorted keys and no added
// whitespace; every reply closes its connection.
struct BridgeResponse {
    int status = 200;
    QString contentType;
    QByteArray body;

    // `entries` with "ok" set to true, status 200.
    static BridgeResponse ok(nlohmann::json entries = nlohmann::json::object());
    // `extra` with "ok" set to false and "error" to `message`.
    static BridgeResponse error(const QString& message, int status, nlohmann::json extra = nlohmann::json::object());
    // `value` as "application/json". Infinite and NaN numbers, which JSON cannot carry, become 0;
    // an object then also lists where they were ("non_finite_fields", the first 20 paths in sorted
    // order, like "a.b" and "arr[2]") and how many ("non_finite_count"). A value that still cannot
    // be written (text that is not UTF-8) gives an empty body with the same status.
    static BridgeResponse json(const nlohmann::json& value, int status = 200);

    QString statusText() const;
    // The status line, Content-Type, Content-Length and "Connection: close", then the body.
    QByteArray serialized() const;

    bool operator==(const BridgeResponse&) const = default;
};

} // namespace AXFixtureBridge
