#pragma once

namespace HalcyraTesting {

// How long a test of the account libraries waits for something that must happen (a phase of the
// account, an answer from another thread, a window closing) before it calls it a hang: a slow or
// loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

} // namespace HalcyraTesting
