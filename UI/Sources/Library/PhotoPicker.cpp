/*
 * Reads picked files and runs the chooser and the reads. choose allows one chooser at a time
 * through `m_choosing`, and a shared alive flag silences answers after destruction. load queues
 * each read on the serial queue.
 */
#include "PhotoPicker.h"

#include <QFile>
#include <QFileInfo>

namespace corvia {

QByteArray PickedPhotoFile::data() const
{
    // A failed open and a failed read both throw with the file name only, not the full path. An
    // empty file returns empty bytes, which load rejects.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw PhotoError::processing(
            QStringLiteral("Unable to read %1: %2").arg(QFileInfo(m_path).fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PhotoError::processing(
            QStringLiteral("Unable to read %1: %2").arg(QFileInfo(m_path).fileName(), file.errorString()));
    return bytes;
}

PhotoPicker::PhotoPicker(std::shared_ptr<PhotoPickerPresenter> presenter)
    : m_presenter(std::move(presenter))
{
}

PhotoPicker::~PhotoPicker()
{
    *m_alive = false;
    m_queue.waitForDone();
}

PhotoError PhotoPicker::tooManyPhotos(int limit)
{
    return PhotoError::processing(
        QStringLiteral("You can choose up to %1 photos at a time. Choose a smaller group.").arg(limit));
}

void PhotoPicker::choose(QWidget* parent, const PhotoPickerRequest& request, std::function<void(Result)> completion)
{
    if (m_choosing)
        return;
    m_choosing = true;
    // A copy of the shared flag keeps it alive inside the callback even after the picker is gone.
    std::shared_ptr<bool> alive = m_alive;
    m_presenter->present(
        parent, request, [this, alive, request, completion = std::move(completion)](PickedPhotos chosen) {
            if (!*alive)
                return;
            m_choosing = false;
            // A single selection allows 1 item whatever `request.limit` holds. For example, a
            // multiple request with limit 30 refuses 31 items.
            const int limit = request.selection == PhotoPickerRequest::Selection::single ? 1 : request.limit;
            // Refused before anything is read: the items are only paths or handles so far.
            if (chosen.size() > limit) {
                completion(Result { {}, tooManyPhotos(limit) });
                return;
            }
            completion(Result { std::move(chosen), std::nullopt });
        });
}

QFuture<QByteArray> PhotoPicker::load(std::shared_ptr<PickedPhoto> item)
{
    // The item is moved into the task and stays alive until its read runs.
    return m_queue.run([item = std::move(item)] {
        QByteArray bytes = item->data();
        if (bytes.isEmpty())
            throw PhotoError::unreadableImage();
        return bytes;
    });
}

} // namespace corvia
