#include "ChangeStream.h"

#include <QMetaObject>

namespace Platform {

std::shared_ptr<ChangeStream> ChangeStream::create()
{
    return share(new ChangeStream);
}

ChangeStream::~ChangeStream()
{
    // A consumer still awaiting next() learns that the stream is over rather than hanging.
    resolveWaiters(false);
}

void ChangeStream::yield()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishRequested || m_deliveryScheduled)
            return;
        m_deliveryScheduled = true;
    }
    QMetaObject::invokeMethod(this, &ChangeStream::deliverChange, Qt::QueuedConnection);
}

void ChangeStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishRequested)
            return;
        m_finishRequested = true;
    }
    // Queued behind any pending change, so that change is still delivered first.
    QMetaObject::invokeMethod(this, &ChangeStream::deliverFinish, Qt::QueuedConnection);
}

bool ChangeStream::isFinished() const
{
    return m_finished;
}

QFuture<bool> ChangeStream::next()
{
    if (m_kept) {
        m_kept = false;
        return QtFuture::makeReadyFuture(true);
    }
    if (m_finished)
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    m_waiters.append(promise);
    return promise->future();
}

void ChangeStream::deliverChange()
{
    {
        // Cleared before emitting, so a yield() made from inside a handler schedules another.
        std::lock_guard lock(m_mutex);
        m_deliveryScheduled = false;
    }
    if (m_finished)
        return;
    emit changed();
    if (m_waiters.isEmpty())
        m_kept = true;
    else
        resolveWaiters(true);
}

void ChangeStream::deliverFinish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
    if (!m_kept)
        resolveWaiters(false);
}

void ChangeStream::resolveWaiters(bool result)
{
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& promise : waiters) {
        promise->addResult(result);
        promise->finish();
    }
}

} // namespace Platform
