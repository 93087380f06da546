#pragma once

#include "UserDefaults.h"

#include <QProcessEnvironment>
#include <QString>

namespace HalcyraUI {

// Remembers, per app and per user, that the first run is over, and decides at launch whether
// it is due. The flag is the only thing the first run keeps between launches; nothing clears it.
struct HalcyraFirstRunRecord {
    // The host app's identifier; this application passes "corvia".
    QString appID;
    Platform::UserDefaults defaults;

    // "halcyra.firstRun." + appID + ".v1".
    QString key() const;

    // Whether the first run is due: never once the flag is set; otherwise always in this build,
    // whose configuration honours no launch overrides. Reads the defaults, writes nothing.
    bool shouldShow(const QProcessEnvironment& environment) const;
    // The same rule with the launch-override switch given: with overrides honoured, an
    // interface-test run (TREVIK_UI_TEST_MODE exactly "1") sees the first run only when
    // TREVIK_AX_FIRST_RUN is exactly "show".
    bool shouldShow(const QProcessEnvironment& environment, bool honorsLaunchOverrides) const;

    // Sets the flag: the first run is over.
    void markFinished();
};

} // namespace HalcyraUI
