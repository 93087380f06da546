#pragma once

namespace InterfaceComponentsTesting {

// How long a test waits for something that must happen (a fade or a settle ending, a key's
// action) before it calls it a hang: a slow or loaded machine never takes this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

} // namespace InterfaceComponentsTesting
