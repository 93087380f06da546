#pragma once

#include "ObservedOperation.h"

#include <QString>

#include <optional>

namespace Observability {

// What the photo store reports to diagnostics. None of the calls throws or waits; the store
// makes them on the GUI thread. The diagnostics facade implements it; NoopObservability stands
// in when diagnostics were not launched.
class ObservabilitySink {
public:
    virtual ~ObservabilitySink() = default;

    // The application has become usable (called after every successful opening of the library;
    // the facade records only the first).
    virtual void markReady() = 0;

    // Begins observing the operation `name`, or returns none when it is not observed (for
    // example while diagnostics are off or for a name the sink was not set up with).
    virtual std::optional<ObservedOperation> startOperation(const QString& name) = 0;

    // Records that the named step failed, such as "photo.library_load".
    virtual void reportFailure(const QString& name) = 0;
};

} // namespace Observability
