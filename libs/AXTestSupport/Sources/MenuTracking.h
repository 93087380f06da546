#pragma once

#include <functional>
#include <vector>

namespace AXTestSupport {

// How many menus are open, and what waits for all of them to close. The test runner must not
// click while a menu tracks the mouse, so it asks to be told when none is open. Main-thread
// state: no lock.
class MenuTracking {
public:
    int depth() const { return m_depth; }
    int waitingCount() const { return int(m_waiting.size()); }

    // A menu opened.
    void begin() { ++m_depth; }

    // A menu closed. The depth never drops below 0; when it reaches 0, everything that waited
    // runs, in the order it was added. An action that opens a menu again or adds a new waiter
    // does not disturb the actions already taken.
    void end();

    // Runs `action` at once when no menu is open, otherwise when the last one closes.
    void runWhenNoMenuIsOpen(std::function<void()> action);

private:
    int m_depth = 0;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace AXTestSupport
