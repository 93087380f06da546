#include "OperationHandle.h"

#include <QCoroFuture>
#include <QPromise>

namespace corvia {

struct OperationHandle::State {
    std::stop_source stop;
    QPromise<void> promise;
    QFuture<void> future;
    std::optional<Observability::OperationOutcome> outcome;
};

OperationHandle::OperationHandle()
    : m_state(std::make_shared<State>())
{
    m_state->future = m_state->promise.future();
    m_state->promise.start();
}

void OperationHandle::cancel() const
{
    m_state->stop.request_stop();
}

bool OperationHandle::isCancelled() const
{
    return m_state->stop.stop_requested();
}

bool OperationHandle::isFinished() const
{
    return m_state->future.isFinished();
}

QFuture<void> OperationHandle::completion() const
{
    return m_state->future;
}

namespace {

// Takes the future by value so that the coroutine never refers to a handle that may be gone.
QCoro::Task<> awaitCompletion(QFuture<void> future)
{
    co_await future;
}

} // namespace

QCoro::Task<> OperationHandle::finished() const
{
    return awaitCompletion(m_state->future);
}

std::stop_token OperationHandle::stopToken() const
{
    return m_state->stop.get_token();
}

std::optional<Observability::OperationOutcome> OperationHandle::outcome() const
{
    return m_state->outcome;
}

void OperationHandle::finish(Observability::OperationOutcome outcome) const
{
    if (m_state->future.isFinished())
        return;
    // Set before the future finishes, so whoever resumes on completion reads it.
    m_state->outcome = outcome;
    m_state->promise.finish();
}

} // namespace corvia
