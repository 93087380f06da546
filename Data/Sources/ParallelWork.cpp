/*
 * Builds the single helper queue, shared by the whole process, that forEachIndex spreads bulk work
 * over.
 */
#include "ParallelWork.h"

#include <QThread>

namespace corvia::ParallelWork {

Platform::SerialQueue& helpers()
{
    // Created on first call; at least one helper, even where idealThreadCount minus one is zero.
    static Platform::SerialQueue queue(QStringLiteral("com.vexlo.corvia.library.records"),
        std::max(1, QThread::idealThreadCount() - 1), Platform::SerialQueue::Finish::withApplication);
    return queue;
}

} // namespace corvia::ParallelWork
