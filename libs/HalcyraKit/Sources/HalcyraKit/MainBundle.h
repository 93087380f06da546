#pragma once

#include <QString>

#include <optional>

namespace HalcyraKit {

// The bundle identifier of the running application: the identifier the build states
// (CORVIA_APPLICATION_IDENTIFIER); none when the build states an empty one.
std::optional<QString> mainBundleIdentifier();

} // namespace HalcyraKit
