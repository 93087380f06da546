#pragma once

#include "UnifiedLog.h"

namespace AXFixtureBridge {

// The fixture bridge's log: the listener's phases, refused peers and dropped connections.
inline const QLoggingCategory& bridgeLogger()
{
    return Platform::logCategory(QStringLiteral("dev.trevik.fendrel"), QStringLiteral("fixture-bridge"));
}

} // namespace AXFixtureBridge
