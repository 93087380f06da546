/*
 * Records batches of exported files instead of saving them. Each call runs on the saver's serial
 * queue and then checks, in this order, the failure set by the test, the stop token and whether
 * every file exists. A batch is recorded only when all of these pass.
 */
#include "InMemoryPhotoSaver.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <QFileInfo>

namespace corvia {

InMemoryPhotoSaver::~InMemoryPhotoSaver()
{
    // Queued saves capture `this`, so they must finish before the members are destroyed.
    m_queue.waitForDone();
}

QFuture<void> InMemoryPhotoSaver::saveToPhotos(const QStringList& files, std::stop_token stop)
{
    return m_queue.run([this, files, stop] {
        {
            std::lock_guard lock(m_mutex);
            if (m_failure)
                std::rethrow_exception(m_failure);
        }
        Platform::checkCancellation(stop);
        // A single missing file fails the whole batch, and nothing from it is recorded.
        for (const QString& file : files)
            if (!QFileInfo(file).isFile())
                throw PhotoError::processing(
                    QStringLiteral("Unable to save to Photos: ") + file + QStringLiteral(" does not exist"));
        std::lock_guard lock(m_mutex);
        m_batches.append(files);
    });
}

void InMemoryPhotoSaver::setFailure(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

QList<QStringList> InMemoryPhotoSaver::savedBatches() const
{
    std::lock_guard lock(m_mutex);
    return m_batches;
}

} // namespace corvia
