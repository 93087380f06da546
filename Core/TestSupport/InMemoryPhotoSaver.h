#pragma once

#include "PhotoExportSaving.h"
#include "SerialQueue.h"

#include <QList>

#include <exception>
#include <mutex>

namespace corvia {

// A photo saver for tests: it records each batch of files instead of adding them to a photo
// collection. Like the real saver it checks the stop token first, and it fails when a file it
// is given does not exist, so a test notices exports that were never written.
class InMemoryPhotoSaver : public PhotoExportSaving {
public:
    InMemoryPhotoSaver() = default;
    ~InMemoryPhotoSaver() override;

    QFuture<void> saveToPhotos(const QStringList& files, std::stop_token stop) override;

    // Every call fails with `error` until it is cleared with nullptr.
    void setFailure(std::exception_ptr error);
    // The batches saved so far, in order.
    QList<QStringList> savedBatches() const;

private:
    mutable std::mutex m_mutex;
    std::exception_ptr m_failure;
    QList<QStringList> m_batches;
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.saver.test") };
};

} // namespace corvia
