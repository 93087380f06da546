#pragma once

namespace InterfaceComponents {

// The state behind a settling inspector column. The column takes a moment to open or close; a
// request that arrives meanwhile only updates `requested`, and is applied once the column has
// reported where it ended up. So rapid toggles never reach the column half-way through a change,
// and the last request always wins.
struct InspectorPresentation {
    bool requested = false; // what the caller last asked for
    bool presented = false; // what the column is told to show
    bool isSettling = false; // the column is changing; later requests wait

    bool operator==(const InspectorPresentation&) const = default;

    // The state for a column created with the caller asking for `value`: nothing to settle.
    static InspectorPresentation initial(bool value) { return { value, value, false }; }

    // The caller asked for `value`. When nothing is settling it is passed to the column at once
    // (a settle starts if it changes what is shown); otherwise it waits.
    void requestChanged(bool value);

    // What the owner must do after the column reported.
    struct Report {
        bool target = false; // the value the caller's request must now hold
        bool reapplyLater = false; // a waiting request differs from what is shown
    };

    // The column reported that it shows `shown`, at the end of a settle or because the user
    // closed it. The settle ends; `target` is the waiting request when one was settling, else
    // `shown`. When the two differ, the owner schedules reapplyWaitingRequest() for later.
    Report columnReported(bool shown);

    // Passes a waiting request to the column in a new settle; does nothing when a settle is
    // already running or nothing waits.
    void reapplyWaitingRequest();
};

} // namespace InterfaceComponents
