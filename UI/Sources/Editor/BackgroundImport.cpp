/*
 * Turns a picked photo into a queued session step that imports it as the background or logo.
 * pickOverlay shows the picker and passes the first chosen item to importPickedOverlay.
 * importPickedOverlay is a coroutine that reads the item's bytes and, only when the read succeeds,
 * calls queueOverlayImport. The step itself reads the draft when it runs, not when it is queued.
 */
#include "BackgroundImport.h"

#include "AwaitWhileAlive.h"
#include "EditorSession.h"
#include "PhotoPicker.h"
#include "PhotoStore.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace corvia {

void queueOverlayImport(EditorSession& session, const QByteArray& data, PhotoStore::Overlay overlay)
{
    // The session owns its queued steps, so it is alive whenever this one runs.
    EditorSession* owner = &session;
    // data and overlay are copied into the step, and the draft is read inside it, when the step
    // starts.
    session.perform([owner, data, overlay] {
        return owner->store().importOverlay(data, owner->projectId(), overlay, owner->draft());
    });
}

QCoro::Task<> importPickedOverlay(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session,
    std::shared_ptr<PickedPhoto> item, PhotoStore::Overlay overlay, std::function<void()> loaded)
{
    QByteArray data;
    std::optional<QString> failure;
    // A failure to start the load and one thrown on resume both land in the catch, which leaves
    // failure set and data empty.
    try {
        QFuture<QByteArray> reading = picker->load(std::move(item));
        // The session is held by this frame, so the wait always resumes.
        auto read = awaitWhileAlive(session.get(), reading);
        data = co_await read;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        queueOverlayImport(*session, data, overlay);
    // loaded runs after the step is queued on success, and before the message is set on failure.
    if (loaded)
        loaded();
    if (failure)
        session->store().setErrorMessage(failure);
}

void pickOverlay(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session, QWidget* view,
    PhotoStore::Overlay overlay, std::function<void()> closed, std::function<void()> loaded)
{
    PhotoPicker& chooser = *picker;
    // A read still running holds the picker, so the chooser may answer after the view has gone.
    QPointer<QWidget> alive(view);
    const QString title = overlay == PhotoStore::Overlay::logo ? QStringLiteral("Choose a Logo")
                                                               : QStringLiteral("Choose a Background Photo");
    chooser.choose(view, PhotoPickerRequest { PhotoPickerRequest::Selection::single, 1, title },
        [alive, picker = std::move(picker), session = std::move(session), closed = std::move(closed), overlay,
            loaded = std::move(loaded)](PhotoPicker::Result result) {
            // If the view is gone by the time the chooser answers, nothing runs, closed included.
            if (!alive)
                return;
            if (closed)
                closed();
            if (result.refusal) {
                if (loaded)
                    loaded();
                session->store().setErrorMessage(QString::fromUtf8(result.refusal->what()));
            } else if (!result.items.isEmpty()) {
                importPickedOverlay(picker, session, result.items.first(), overlay, loaded);
            }
        });
}

} // namespace corvia
