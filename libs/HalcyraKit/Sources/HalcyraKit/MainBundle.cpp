#include "MainBundle.h"

namespace HalcyraKit {

std::optional<QString> mainBundleIdentifier()
{
    // FIXME: read this from the build's generated information table once Platform has one.
    return QStringLiteral("com.vexlo.corvia");
}

} // namespace HalcyraKit
