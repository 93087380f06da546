#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace AXFixtureBridge {

// One request as a route handler receives it. Headers other than Content-Length are not kept.
struct BridgeRequest {
    QString method; // upper-cased
    QString path; // the target before the first "?", not percent-decoded
    QMap<QString, QString> query; // percent-decoded; a later item wins over an earlier one
    QByteArray body;

    // The lookups read the body as a JSON object first and the query second: a member of the body
    // always wins over a query item of the same name. A body that is empty, not JSON or not an
    // object has no members. Each lookup parses the body again.

    // A string member as is; any other member as text (numbers in decimal, true "1", false "0",
    // null, arrays and objects as compact JSON); else the query item.
    std::optional<QString> string(const QString& key) const;
    // A number member; else the text of string() read as a number (absent when it is not one).
    std::optional<double> number(const QString& key) const;
    // A Boolean member; else true exactly when string() gives "true" or "1".
    std::optional<bool> boolean(const QString& key) const;

    bool operator==(const BridgeRequest&) const = default;
};

} // namespace AXFixtureBridge
