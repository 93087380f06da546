#include "PhotoLibraryChanges.h"

#include <QMetaObject>

namespace corvia {

std::shared_ptr<PhotoLibraryChanges> PhotoLibraryChanges::create()
{
    return std::shared_ptr<PhotoLibraryChanges>(new PhotoLibraryChanges, [](PhotoLibraryChanges* changes) {
        changes->deleteLater();
    });
}

PhotoLibraryChanges::~PhotoLibraryChanges()
{
    // A consumer still awaiting next() learns that the stream is over rather than hanging.
    resolveWaiters(false);
}

void PhotoLibraryChanges::yield()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishRequested || m_deliveryScheduled)
            return;
        m_deliveryScheduled = true;
    }
    QMetaObject::invokeMethod(this, &PhotoLibraryChanges::deliverChange, Qt::QueuedConnection);
}

void PhotoLibraryChanges::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishRequested)
            return;
        m_finishRequested = true;
    }
    // Queued behind any pending change, so that change is still delivered first.
    QMetaObject::invokeMethod(this, &PhotoLibraryChanges::deliverFinish, Qt::QueuedConnection);
}

bool PhotoLibraryChanges::isFinished() const
{
    return m_finished;
}

QFuture<bool> PhotoLibraryChanges::next()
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

void PhotoLibraryChanges::deliverChange()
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

void PhotoLibraryChanges::deliverFinish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
    if (!m_kept)
        resolveWaiters(false);
}

void PhotoLibraryChanges::resolveWaiters(bool result)
{
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& promise : waiters) {
        promise->addResult(result);
        promise->finish();
    }
}

} // namespace corvia
