#include "SerialQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

struct ApplicationQueues {
    std::mutex mutex;
    std::vector<SerialQueue*> queues;
};

// Never destroyed: the queues it lists are statics whose destructors may run after it would be.
ApplicationQueues& applicationQueues()
{
    static auto* queues = new ApplicationQueues;
    return *queues;
}

void finishApplicationQueues()
{
    std::vector<SerialQueue*> queues;
    {
        std::lock_guard lock(applicationQueues().mutex);
        queues = applicationQueues().queues;
    }
    for (SerialQueue* queue : queues)
        queue->waitForDone();
}

} // namespace

SerialQueue::SerialQueue(QString label, int width, Finish finish)
    : m_label(std::move(label))
    , m_finish(finish)
{
    // The pool names its threads after itself (in Qt and in the operating system). Renaming a
    // pooled thread from inside a task is not safe: its QThread object belongs to whichever
    // thread first started work on the pool, which may have exited since.
    m_pool.setObjectName(m_label);
    m_pool.setMaxThreadCount(width < 1 ? 1 : width);
    // Idle threads stay for a while so bursts of work do not pay for thread start-up.
    m_pool.setExpiryTimeout(30000);

    if (m_finish == Finish::withApplication) {
        static std::once_flag routine;
        std::call_once(routine, [] { qAddPostRoutine(finishApplicationQueues); });
        std::lock_guard lock(applicationQueues().mutex);
        applicationQueues().queues.push_back(this);
    }
}

SerialQueue::~SerialQueue()
{
    if (m_finish == Finish::withApplication) {
        std::lock_guard lock(applicationQueues().mutex);
        std::erase(applicationQueues().queues, this);
    }
    m_pool.waitForDone();
}

void SerialQueue::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace Platform
