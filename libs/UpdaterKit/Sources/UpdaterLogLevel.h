#pragma once

#include <QString>

#include <functional>

namespace UpdaterKit {

// The level of a line handed to a host's log callback.
enum class UpdaterLogLevel { debug, info, warn, error };

// The host's log callback: the inline engine and the silent user driver send every line they
// log here instead of to the unified log, so a host can show or collect them.
using UpdaterLog = std::function<void(UpdaterLogLevel level, const QString& message)>;

} // namespace UpdaterKit
