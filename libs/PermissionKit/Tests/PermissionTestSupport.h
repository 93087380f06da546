#pragma once

#include "PermissionDefaults.h"

#include <QString>
#include <QUuid>

#include <optional>

// A defaults suite that no other test touches, so each test starts with no flags and no record.
inline QString freshSuite()
{
    return QStringLiteral("permissions-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline Platform::UserDefaults defaultsOf(const std::optional<QString>& suite)
{
    return PermissionKit::permissionDefaults(suite);
}
