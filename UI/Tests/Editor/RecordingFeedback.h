#pragma once

#include "SensoryFeedback.h"

namespace corvia::testing {

// Counts the selection feedback played while it lives; installed for that long.
class RecordingFeedback final : public InterfaceComponents::SensoryFeedback {
public:
    RecordingFeedback() { install(this); }
    ~RecordingFeedback() override { install(nullptr); }
    RecordingFeedback(const RecordingFeedback&) = delete;
    RecordingFeedback& operator=(const RecordingFeedback&) = delete;

    void selectionChanged() override { ++selections; }
    int selections = 0;
};

} // namespace corvia::testing
