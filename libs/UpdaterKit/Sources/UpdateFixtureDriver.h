#pragma once

#include "SilentUpdaterUserDriver.h"

#include <memory>

namespace UpdaterKit {

// Builds and keeps a silent user driver over a given state, with a log that discards every
// line, so fixtures can put a host's update indicator into any phase by driving it the way the
// framework would. The driver lives as long as this object; `model` must outlive both.
class UpdateFixtureDriver {
public:
    UpdateFixtureDriver(UpdateState& model, SilentUpdaterUserDriver::ConfirmInstall confirmInstall,
        SilentUpdaterUserDriver::InstallationStateChanged installationStateChanged);

    SilentUpdaterUserDriver& driver() { return *m_driver; }

private:
    std::unique_ptr<SilentUpdaterUserDriver> m_driver;
};

} // namespace UpdaterKit
