#pragma once

namespace SkerrowUITesting {

// How long a test waits for something that must happen (a decode, a stage of the report, a window
// closing) before it calls it a hang: a slow or loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

} // namespace SkerrowUITesting
