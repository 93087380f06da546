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

void queueBackgroundImport(EditorSession& session, const QByteArray& data)
{
    // The session owns its queued steps, so it is alive whenever this one runs.
    EditorSession* owner = &session;
    session.perform([owner, data] {
        return owner->store().importOverlay(data, owner->projectId(), PhotoStore::Overlay::background, owner->draft());
    });
}

QCoro::Task<> importPickedBackground(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session,
    std::shared_ptr<PickedPhoto> item, std::function<void()> loaded)
{
    QByteArray data;
    std::optional<QString> failure;
    try {
        QFuture<QByteArray> reading = picker->load(std::move(item));
        // The session is held by this frame, so the wait always resumes.
        auto read = awaitWhileAlive(session.get(), reading);
        data = co_await read;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        queueBackgroundImport(*session, data);
    if (loaded)
        loaded();
    if (failure)
        session->store().setErrorMessage(failure);
}

void pickBackground(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session, QWidget* view,
    std::function<void()> closed, std::function<void()> loaded)
{
    PhotoPicker& chooser = *picker;
    // A read still running holds the picker, so the chooser may answer after the view has gone.
    QPointer<QWidget> alive(view);
    chooser.choose(view, PhotoPickerRequest { PhotoPickerRequest::Selection::single, 1 },
        [alive, picker = std::move(picker), session = std::move(session), closed = std::move(closed),
            loaded = std::move(loaded)](PhotoPicker::Result result) {
            if (!alive)
                return;
            if (closed)
                closed();
            if (result.refusal) {
                if (loaded)
                    loaded();
                session->store().setErrorMessage(QString::fromUtf8(result.refusal->what()));
            } else if (!result.items.isEmpty()) {
                importPickedBackground(picker, session, result.items.first(), loaded);
            }
        });
}

} // namespace corvia
