#pragma once

#include "OperationHandle.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QObject;

namespace Observability {
class ObservabilitySink;
struct ObservedOperation;
} // namespace Observability

namespace corvia {

// Runs the photo store's operations one at a time across all windows. It admits an operation
// only while its owner allows and nothing else runs, shows it through the owner, reports it to
// diagnostics and turns its end into success, a cancellation or a failure with its text. It
// also keeps reloads and operations apart: an operation admitted while a reload is under way
// starts its work once that reload has published, and a reload asked for while an operation
// runs happens once after it.
//
// It lives on the GUI thread inside its owner, whose QObject is the context of everything it
// awaits and queues: work still in flight when the owner is destroyed is never resumed.
class OperationRunner {
public:
    enum class CancelPolicy { cancellable, notCancellable };
    enum class CancelNotice { shown, quiet };
    // The work of one operation. It receives the operation's stop token, passes it to the
    // workers it awaits, and throws to fail.
    using Action = std::function<QCoro::Task<>(std::stop_token)>;

    // What the runner asks of its owner and shows through it; every member is set.
    struct Owner {
        // Operations may be admitted: the library is open and not being opened.
        std::function<bool()> acceptsOperations;
        std::function<void(const QString& title, bool cancellable)> operationStarted;
        // Called once per operation, after the end below that applies.
        std::function<void()> operationEnded;
        // Ended by a cancellation before its change was saved, unless cancelled quietly.
        std::function<void()> operationCancelled;
        std::function<void(const QString& message)> operationFailed;
        // A reload that was asked for while an operation ran is due now.
        std::function<void()> reloadDue;
    };

    // Held by a reload from its start until it has published or failed.
    class ReloadTurn {
    public:
        ReloadTurn(ReloadTurn&&) = default;
        ReloadTurn& operator=(ReloadTurn&&) = delete;
        ~ReloadTurn();

    private:
        friend class OperationRunner;
        explicit ReloadTurn(std::shared_ptr<QPromise<void>> published);
        std::shared_ptr<QPromise<void>> m_published;
    };

    OperationRunner(QObject* context, Owner owner, std::shared_ptr<Observability::ObservabilitySink> observability);

    bool canAdmit() const;
    // Admits an operation without suspending; none when it cannot be admitted. The action
    // starts once the caller has returned to the event loop.
    std::optional<OperationHandle> run(
        const QString& title, CancelPolicy cancelPolicy, const QString& observation, Action action);
    // The running operation's change is saved: from now on it counts as done, even if a
    // cancellation arrives during its remaining clean-up.
    void countAsDone() { m_done = true; }

    // The running operation was admitted under this observation name.
    bool isRunning(const QString& observation) const;
    // Stops the running operation when it accepts Cancel; a quiet cancellation ends it without
    // Owner::operationCancelled.
    void cancel(CancelNotice notice = CancelNotice::shown);
    // Returns once no operation runs, also when another one was admitted while it waited.
    QCoro::Task<> whenIdle();

    // A reload asks for its turn before it loads: none while an operation runs (the reload is
    // then due after it), else a turn that operations admitted meanwhile wait for.
    std::optional<ReloadTurn> reloadTurn();

private:
    QCoro::Task<> perform(
        OperationHandle handle, Action action, std::optional<Observability::ObservedOperation> observed);
    void finish(const OperationHandle& handle, Observability::OperationOutcome outcome);

    QObject* m_context;
    Owner m_owner;
    std::shared_ptr<Observability::ObservabilitySink> m_observability;

    std::optional<OperationHandle> m_operation;
    QString m_observation;
    bool m_cancellable = false;
    CancelNotice m_cancelNotice = CancelNotice::shown;
    bool m_done = false;
    // One future per reload that has started and not yet published; finished ones are dropped
    // when next looked at.
    QList<QFuture<void>> m_reloads;
    bool m_reloadDue = false;
};

} // namespace corvia
