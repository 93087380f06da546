#pragma once

namespace InterfaceComponents {

// Where views report the moments that a trackpad would answer with a tap: the selection moving
// to another item, and a dragged item snapping into alignment. The desktop has no such
// hardware, so the default does nothing; tests put a recording one in its place.
class SensoryFeedback {
public:
    virtual ~SensoryFeedback() = default;
    virtual void selectionChanged() { }
    virtual void aligned() { }

    // The one in use; a silent one unless a test installed another (which it must remove again
    // with nullptr before destroying it).
    static SensoryFeedback& current();
    static void install(SensoryFeedback* feedback);
};

} // namespace InterfaceComponents
