#include "SerialQueue.h"

namespace Platform {

SerialQueue::SerialQueue(QString label, int width)
    : m_label(std::move(label))
{
    // The pool names its threads after itself (in Qt and in the operating system). Renaming a
    // pooled thread from inside a task is not safe: its QThread object belongs to whichever
    // thread first started work on the pool, which may have exited since.
    m_pool.setObjectName(m_label);
    m_pool.setMaxThreadCount(width < 1 ? 1 : width);
    // Idle threads stay for a while so bursts of work do not pay for thread start-up.
    m_pool.setExpiryTimeout(30000);
}

SerialQueue::~SerialQueue()
{
    m_pool.waitForDone();
}

void SerialQueue::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace Platform
