#pragma once

#include <QByteArray>

#include <optional>

namespace AXTestSupport::AXZuzezev {

// Whether the process runs under the interface-test runner: exactly when TREVIK_UI_TEST_MODE is
// "1" ("01", " 1" or "yes" are not test mode). Read once, at the first call, and kept for the
// life of the process, as the application's start-up reads the same variable once.
bool isActive();

// The rule behind isActive for one value of the variable (absent when unset).
bool isTestModeValue(const std::optional<QByteArray>& value);

} // namespace AXTestSupport::AXZuzezev
