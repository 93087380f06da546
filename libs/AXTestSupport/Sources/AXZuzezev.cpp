/*
 * Decides test mode from TREVIK_UI_TEST_MODE and caches the answer in a function-local static.
 */
#include "AXZuzezev.h"

#include <QtGlobal>

namespace AXTestSupport::AXZuzezev {

bool isTestModeValue(const std::optional<QByteArray>& value)
{
    // Set but empty gives "", which is not "1", so it is false.
    return value && *value == "1";
}

bool isActive()
{
    static const bool active = isTestModeValue(qEnvironmentVariableIsSet("TREVIK_UI_TEST_MODE")
            ? std::optional(qgetenv("TREVIK_UI_TEST_MODE"))
            : std::nullopt);
    return active;
}

} // namespace AXTestSupport::AXZuzezev
