#pragma once

namespace HalcyraUITesting {

// How long a test waits for something that must happen (a phase of the account, a window
// closing, a task ending) before it calls it a hang: a slow or loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

} // namespace HalcyraUITesting
