/*
 * Reads the start-up variables from the given environment in one pass: the test mode first, and
 * the rest only when that mode is on.
 */
#include "StartupEnvironment.h"

namespace corvia {

namespace {

// Keeps an unset variable (nullopt) apart from one set to the empty string, which value() alone
// would not.
std::optional<QString> present(const QProcessEnvironment& environment, const QString& name)
{
    if (!environment.contains(name))
        return std::nullopt;
    return environment.value(name);
}

} // namespace

StartupEnvironment StartupEnvironment::read(const QProcessEnvironment& environment)
{
    StartupEnvironment result;
    result.isTesting = environment.value(QStringLiteral("TREVIK_UI_TEST_MODE")) == QLatin1String("1");
    // Outside test mode every other field keeps its default, however its variable is set.
    if (!result.isTesting)
        return result;
    result.resetState = environment.value(QStringLiteral("TREVIK_AX_RESET_STATE")) == QLatin1String("1");
    result.syncedFolder = environment.value(QStringLiteral("TREVIK_AX_ICLOUD_DRIVE")) == QLatin1String("on");
    result.fixturePermissions = present(environment, QStringLiteral("CORVIA_FIXTURE_PERMISSIONS"));
    result.launchScreen = present(environment, QStringLiteral("TREVIK_AX_SCREEN"));
    return result;
}

} // namespace corvia
