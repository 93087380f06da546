#pragma once

namespace UpdaterKit {

// How the update controller shows updates: `standard` lets the update framework show its own
// windows; `inline` runs the framework silently and publishes every step in an UpdateState
// for a host that draws its own update indicator. (`inline_` carries an underscore because
// `inline` is a C++ keyword.)
enum class UpdaterPresentation { standard, inline_ };

} // namespace UpdaterKit
