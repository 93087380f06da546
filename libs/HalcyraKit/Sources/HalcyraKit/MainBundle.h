#pragma once

#include <QString>

#include <optional>

namespace HalcyraKit {

// The bundle identifier of the running application, as the build states it; none when the
// build states none.
std::optional<QString> mainBundleIdentifier();

} // namespace HalcyraKit
