/*
 * Reads and writes the per-app flag in the user defaults that marks the first run as done, and
 * decides at launch whether to show it.
 */
#include "HalcyraFirstRunRecord.h"

#include "AXZuzezev.h"
#include "HalcyraConfiguration.h"

namespace HalcyraUI {

QString HalcyraFirstRunRecord::key() const
{
    // Example: appID "corvia" gives "halcyra.firstRun.corvia.v1".
    return QStringLiteral("halcyra.firstRun.") + appID + QStringLiteral(".v1");
}

bool HalcyraFirstRunRecord::shouldShow(const QProcessEnvironment& environment) const
{
    return shouldShow(environment, HalcyraKit::HalcyraConfiguration::honorsLaunchOverrides);
}

bool HalcyraFirstRunRecord::shouldShow(const QProcessEnvironment& environment, bool honorsLaunchOverrides) const
{
    // The flag is checked first, so no launch override brings a finished first run back.
    if (defaults.boolValue(key()))
        return false;
    if (!honorsLaunchOverrides)
        return true;
    const QString testMode = QStringLiteral("TREVIK_UI_TEST_MODE");
    // An unset variable is passed as none rather than as an empty value.
    const bool testRun = AXTestSupport::AXZuzezev::isTestModeValue(
        environment.contains(testMode) ? std::optional(environment.value(testMode).toUtf8()) : std::nullopt);
    if (!testRun)
        return true;
    // Any other value, including unset, hides the first run in a test run.
    return environment.value(QStringLiteral("TREVIK_AX_FIRST_RUN")) == u"show";
}

void HalcyraFirstRunRecord::markFinished()
{
    defaults.setValue(key(), true);
}

} // namespace HalcyraUI
