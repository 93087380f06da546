/*
 * Reads the bundled sample photos on a serial queue. load() schedules read(), which walks the
 * sample table in order and turns each file's raw bytes into an import item under its display
 * name.
 */
#include "SamplePhotos.h"

#include "PhotoError.h"

#include <QDir>
#include <QFile>

namespace corvia {

namespace {

const struct {
    const char* file;
    const char* name;
} samples[] = {
    { "SampleSneaker.png", "Studio sneaker" },
    { "SampleMug.png", "Everyday mug" },
};

} // namespace

SamplePhotos::SamplePhotos(QString folder)
    : m_folder(std::move(folder))
{
}

SamplePhotos::~SamplePhotos()
{
    // Each queued read captures `this` and reads m_folder, so destruction waits for them to
    // finish.
    m_queue.waitForDone();
}

SamplePhotos& SamplePhotos::shared()
{
    // A function-local static: it is built on the first call, and C++ makes that construction
    // thread-safe.
    static SamplePhotos instance;
    return instance;
}

QFuture<QList<PhotoImport>> SamplePhotos::load()
{
    return m_queue.run([this] { return read(); });
}

QList<PhotoImport> SamplePhotos::read() const
{
    QList<PhotoImport> items;
    for (const auto& sample : samples) {
        const QString fileName = QString::fromLatin1(sample.file);
        QFile file(QDir(m_folder).filePath(fileName));
        // Checking existence first gives a missing sample its own message, apart from one that
        // fails to open or read.
        if (!file.exists())
            throw PhotoError::processing(
                QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(fileName));
        if (!file.open(QIODevice::ReadOnly))
            throw PhotoError::processing(QStringLiteral("Unable to read %1: %2").arg(fileName, file.errorString()));
        const QByteArray bytes = file.readAll();
        // readAll gives no error flag of its own, so the device's error is checked after it; a
        // failed read throws instead of storing short bytes.
        if (file.error() != QFileDevice::NoError)
            throw PhotoError::processing(QStringLiteral("Unable to read %1: %2").arg(fileName, file.errorString()));
        items.append(PhotoImport::data(QString::fromUtf8(sample.name), bytes));
    }
    return items;
}

} // namespace corvia
