#pragma once

#include "OperationOutcome.h"

#include <functional>
#include <optional>

namespace Observability {

// An operation that diagnostics is watching, as the two closures that end it. Whoever started
// it calls `onFinish` exactly once when it ends. Both closures may be called from any thread;
// the sink that made them is responsible for that.
struct ObservedOperation {
    // Ends the operation with its outcome.
    std::function<void(OperationOutcome)> onFinish;
    // Starts a retried attempt of the same operation; none when the attempt is not observed.
    std::function<std::optional<ObservedOperation>()> onRetry;
};

} // namespace Observability
