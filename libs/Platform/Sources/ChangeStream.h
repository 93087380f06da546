#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>

#include <memory>
#include <mutex>

namespace Platform {

// A stream of bare change signals: each element says only "it changed, look again", so a
// consumer re-reads whatever it follows. It lives on the thread that created it (the consumer's,
// normally the GUI thread); producers feed it from any thread.
//
// The buffer keeps only the newest element: any number of yield() calls before the consumer's
// thread gets to them become one changed(). A yield() made while or after changed() is being
// delivered schedules another one, so the last change of a burst is never lost. finish() ends
// the stream: a change still pending is delivered first, then finished() fires once, and later
// yields are ignored.
//
// Two ways to consume it, both on the object's thread:
// - connect to changed() and finished();
// - or loop on next(): `auto next = changes->next(); const bool more = co_await next;` and
//   stop when `more` is false. An element delivered while the loop is busy is kept (again
//   newest only) for the next call, which then returns at once. Keep the awaited value in a
//   named local: g++ 12 resumes a destroyed frame when co_await sits inside a loop condition.
//
// Ownership: the consumer holds the shared pointer returned by create(); a producer keeps a
// std::weak_ptr and treats an expired one as an unsubscribed consumer. The object is deleted
// on its own thread (deleteLater) whichever thread drops the last reference. A stream with a
// name of its own derives from this class and makes its create() with share().
class ChangeStream : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<ChangeStream> create();
    ~ChangeStream() override;

    // Producer side, callable from any thread.
    void yield();
    void finish();

    // Consumer side, on the object's thread.
    bool isFinished() const;
    // Resolves to true for the next element (at once when one is kept) and to false once the
    // stream has finished and nothing is kept.
    QFuture<bool> next();

signals:
    // One change signal; fires on the object's thread.
    void changed();
    // The stream has ended; fires once, after any pending changed().
    void finished();

protected:
    ChangeStream() = default;

    // `stream` in a shared pointer that deletes it on its own thread.
    template <typename Stream> static std::shared_ptr<Stream> share(Stream* stream)
    {
        return std::shared_ptr<Stream>(stream, [](Stream* owned) { owned->deleteLater(); });
    }

private:
    void deliverChange();
    void deliverFinish();
    void resolveWaiters(bool result);

    mutable std::mutex m_mutex;
    bool m_deliveryScheduled = false;
    bool m_finishRequested = false;

    // Consumer-thread state.
    bool m_finished = false;
    bool m_kept = false;
    QList<std::shared_ptr<QPromise<bool>>> m_waiters;
};

} // namespace Platform
