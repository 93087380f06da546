#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace PermissionKit {

// Keeps a resume token across a relaunch, so that the new instance could pick up where the old
// one stopped. The record lives under "permissions.relaunchResume" in the defaults (the suite
// `suiteName`, else the standard defaults) as a map of "token" (the token) and "saved" (seconds
// since 1970 as a double). A later save replaces the whole record.
struct RelaunchResume {
    static inline const QString key = QStringLiteral("permissions.relaunchResume");

    std::optional<QString> suiteName;

    void save(const QString& token, const QDateTime& at) const;

    bool operator==(const RelaunchResume&) const = default;
};

} // namespace PermissionKit
