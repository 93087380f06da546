#include "PermissionDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace PermissionKit {

namespace {

bool canOpenSuite(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'));
}

} // namespace

Platform::UserDefaults permissionDefaults(const std::optional<QString>& suiteName)
{
    if (!suiteName || !canOpenSuite(*suiteName))
        return Platform::UserDefaults::standard();
    // Suites sit in the maker's folder of the user's configuration, beside the standard store.
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/com.vexlo");
    return Platform::UserDefaults(QDir(folder).filePath(*suiteName + QStringLiteral(".conf")));
}

} // namespace PermissionKit
