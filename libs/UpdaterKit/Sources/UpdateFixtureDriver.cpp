/*
 * Builds the silent driver with a log callback that drops every line, and passes the host's
 * confirmation and installation-state callbacks through unchanged.
 */
#include "UpdateFixtureDriver.h"

namespace UpdaterKit {

UpdateFixtureDriver::UpdateFixtureDriver(UpdateState& model, SilentUpdaterUserDriver::ConfirmInstall confirmInstall,
    SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged)
    : m_driver(std::make_unique<SilentUpdaterUserDriver>(
        model, [](UpdaterLogLevel, const QString&) {}, std::move(confirmInstall), std::move(installationStateChanged)))
{
}

} // namespace UpdaterKit
