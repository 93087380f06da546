#pragma once

#include "OperationOutcome.h"

#include <QFuture>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace corvia {

class OperationRunner;

// The handle of one operation that the photo store admitted. Copies share one operation: any of
// them can wait for it or cancel it. Cancelling is cooperative: it triggers the operation's stop
// token, which the operation and the workers it awaits check at their own points, so the
// operation may still finish normally (for example when its change was already saved).
// The store hands out no handle for an operation it refuses.
class OperationHandle {
public:
    // Asks the operation to stop. Safe to call at any time, also after it has finished.
    void cancel() const;
    bool isCancelled() const;

    // True once the operation has ended and the store has cleaned up after it.
    bool isFinished() const;
    // Finishes when isFinished() becomes true; never holds an error (the store turns the
    // operation's failure into its own error message).
    QFuture<void> completion() const;
    // co_await handle.finished() waits for completion().
    QCoro::Task<> finished() const;

    std::stop_token stopToken() const;

    // How the operation ended, as it was reported to diagnostics: success (also when a
    // cancellation arrived after its change was saved), failure or cancelled. None until it has
    // finished. This is the operation's own end, unlike the store's error message, which may
    // still show an earlier failure or a text set by a view.
    std::optional<Observability::OperationOutcome> outcome() const;

    // Two handles are equal when they belong to the same operation.
    bool operator==(const OperationHandle&) const = default;

private:
    friend class OperationRunner;

    OperationHandle();
    // Records the outcome and then completes the handle; only the first call counts.
    void finish(Observability::OperationOutcome outcome) const;

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace corvia
