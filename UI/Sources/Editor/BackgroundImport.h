#pragma once

#include "PhotoStore.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace corvia {

class EditorSession;
class PhotoPicker;
class PickedPhoto;

// Queues the step that makes `data` the session's photo's background picture or logo. When its
// turn comes the step hands the session's draft of that moment (with any change not yet saved)
// to the store's overlay import, which stores the image, sets the background to `image` or the
// logo to it, and saves the edit ("Adding background", "Adding logo").
void queueOverlayImport(EditorSession& session, const QByteArray& data, PhotoStore::Overlay overlay);
inline void queueBackgroundImport(EditorSession& session, const QByteArray& data)
{
    queueOverlayImport(session, data, PhotoStore::Overlay::background);
}

// Reads a photo picked for the overlay through `picker` and queues its import. A read that
// fails, or that gives no bytes, sets the store's error message instead and queues nothing.
// `loaded` (may be empty) runs once the read has ended: before the error message is set, and
// after the step is queued. The task holds the picker and the session until it ends and nothing
// cancels it, so it finishes, and its step runs, after the view that started it has gone.
QCoro::Task<> importPickedOverlay(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session,
    std::shared_ptr<PickedPhoto> item, PhotoStore::Overlay overlay, std::function<void()> loaded);

// Puts up `picker` over `view` for one photo, titled for what it becomes ("Choose a Logo",
// "Choose a Background Photo"), and hands the photo chosen to importPickedOverlay. `closed`
// runs when the chooser closes, whether or not a photo was chosen; a choice the picker refuses
// runs `loaded` and reports like a read that failed. Nothing runs when `view` has gone by the
// time the chooser closes.
void pickOverlay(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session, QWidget* view,
    PhotoStore::Overlay overlay, std::function<void()> closed, std::function<void()> loaded);
inline void pickBackground(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session, QWidget* view,
    std::function<void()> closed, std::function<void()> loaded)
{
    pickOverlay(std::move(picker), std::move(session), view, PhotoStore::Overlay::background, std::move(closed),
        std::move(loaded));
}

} // namespace corvia
