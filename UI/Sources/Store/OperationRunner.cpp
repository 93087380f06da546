#include "OperationRunner.h"

#include "AwaitWhileAlive.h"
#include "Cancellation.h"
#include "ObservabilitySink.h"
#include "StoreNotices.h"

#include <QMetaObject>
#include <QObject>

namespace corvia {

OperationRunner::ReloadTurn::ReloadTurn(std::shared_ptr<QPromise<void>> published)
    : m_published(std::move(published))
{
}

OperationRunner::ReloadTurn::~ReloadTurn()
{
    if (m_published)
        m_published->finish();
}

OperationRunner::OperationRunner(
    QObject* context, Owner owner, std::shared_ptr<Observability::ObservabilitySink> observability)
    : m_context(context)
    , m_owner(std::move(owner))
    , m_observability(std::move(observability))
{
}

bool OperationRunner::canAdmit() const
{
    return m_owner.acceptsOperations() && !m_operation;
}

std::optional<OperationHandle> OperationRunner::run(
    const QString& title, CancelPolicy cancelPolicy, const QString& observation, Action action)
{
    // Admission reads and sets the running state in one go on the GUI thread, so two callers
    // from any windows can never both be admitted.
    if (!canAdmit())
        return std::nullopt;
    const OperationHandle handle;
    m_operation = handle;
    m_observation = observation;
    m_cancellable = cancelPolicy == CancelPolicy::cancellable;
    m_cancelNotice = CancelNotice::shown;
    m_done = false;
    m_owner.operationStarted(title, m_cancellable);
    std::optional<Observability::ObservedOperation> observed = m_observability->startOperation(observation);

    // The action starts from the event loop, after the caller has its handle back; that way a
    // caller may still cancel before any work is done, and the action never runs inside the
    // caller's own code.
    QMetaObject::invokeMethod(
        m_context,
        [this, handle, action = std::move(action), observed = std::move(observed)]() mutable {
            perform(handle, std::move(action), std::move(observed));
        },
        Qt::QueuedConnection);
    return handle;
}

QCoro::Task<> OperationRunner::perform(
    OperationHandle handle, Action action, std::optional<Observability::ObservedOperation> observed)
{
    using Observability::OperationOutcome;
    // The handle carries the same outcome as diagnostics, also when the sink observes nothing.
    OperationOutcome ended = OperationOutcome::success;
    auto report = [&observed, &ended](OperationOutcome outcome) {
        ended = outcome;
        if (observed && observed->onFinish)
            observed->onFinish(outcome);
    };
    try {
        // A reload that was under way when this operation was admitted publishes first. The
        // storage has already read what that reload loads, so a commit built on the library
        // it is about to replace would save over changes made elsewhere: the folder storage
        // would delete the records another device had just added. Reloads asked for from now
        // on wait for this operation instead.
        for (;;) {
            m_reloads.removeIf([](const QFuture<void>& reload) { return reload.isFinished(); });
            if (m_reloads.isEmpty())
                break;
            QFuture<void> reloading = m_reloads.first();
            auto reloaded = awaitWhileAlive(m_context, reloading);
            co_await reloaded;
        }
        // An action that throws before its first suspension is caught here as well.
        const std::stop_token stop = handle.stopToken();
        QCoro::Task<> acting = action(stop);
        co_await acting;
        report(OperationOutcome::success);
    } catch (const Platform::CancellationError&) {
        if (m_done) {
            // The change was saved before the cancellation arrived: what the operation
            // promised is done, and telling the user that nothing changed would be false.
            report(OperationOutcome::success);
        } else {
            report(OperationOutcome::cancelled);
            if (m_cancelNotice == CancelNotice::shown)
                m_owner.operationCancelled();
        }
    } catch (const std::exception& error) {
        report(OperationOutcome::failure);
        m_owner.operationFailed(QString::fromUtf8(error.what()));
    } catch (...) {
        report(OperationOutcome::failure);
        m_owner.operationFailed(unknownFailure());
    }
    finish(handle, ended);
}

void OperationRunner::finish(const OperationHandle& handle, Observability::OperationOutcome outcome)
{
    m_owner.operationEnded();
    m_operation.reset();
    m_observation.clear();
    m_cancellable = false;
    m_cancelNotice = CancelNotice::shown;
    m_done = false;
    handle.finish(outcome);
    if (m_reloadDue) {
        // The reload clears the flag through reloadTurn; a new operation admitted before it
        // runs makes it wait again for that one.
        QMetaObject::invokeMethod(
            m_context, [this] { m_owner.reloadDue(); }, Qt::QueuedConnection);
    }
}

bool OperationRunner::isRunning(const QString& observation) const
{
    return m_operation && m_observation == observation;
}

void OperationRunner::cancel(CancelNotice notice)
{
    if (!m_cancellable || !m_operation)
        return;
    // Once asked for quietly, the cancellation stays quiet.
    if (notice == CancelNotice::quiet)
        m_cancelNotice = CancelNotice::quiet;
    m_operation->cancel();
}

QCoro::Task<> OperationRunner::whenIdle()
{
    while (m_operation) {
        QFuture<void> completion = m_operation->completion();
        auto completed = awaitWhileAlive(m_context, completion);
        co_await completed;
    }
}

std::optional<OperationRunner::ReloadTurn> OperationRunner::reloadTurn()
{
    if (m_operation) {
        m_reloadDue = true;
        return std::nullopt;
    }
    m_reloadDue = false;
    auto published = std::make_shared<QPromise<void>>();
    published->start();
    m_reloads.removeIf([](const QFuture<void>& reload) { return reload.isFinished(); });
    m_reloads.append(published->future());
    return ReloadTurn(std::move(published));
}

} // namespace corvia
