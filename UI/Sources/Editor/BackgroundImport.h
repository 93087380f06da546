#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace corvia {

class EditorSession;
class PhotoPicker;
class PickedPhoto;

// Queues the step that makes `data` the session's photo's background picture. When its turn
// comes the step hands the session's draft of that moment (with any change not yet saved) to the
// store's background import, which stores the picture, sets the background to `image` and saves
// the edit as "Adding background".
void queueBackgroundImport(EditorSession& session, const QByteArray& data);

// Reads a photo picked for the background through `picker` and queues its import. A read that
// fails, or that gives no bytes, sets the store's error message instead and queues nothing.
// `loaded` (may be empty) runs once the read has ended: before the error message is set, and
// after the step is queued. The task holds the picker and the session until it ends and nothing
// cancels it, so it finishes, and its step runs, after the view that started it has gone.
QCoro::Task<> importPickedBackground(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session,
    std::shared_ptr<PickedPhoto> item, std::function<void()> loaded);

// Puts up `picker` over `view` for one photo and hands the photo chosen to
// importPickedBackground. `closed` runs when the chooser closes, whether or not a photo was
// chosen; a choice the picker refuses runs `loaded` and reports like a read that failed.
// Nothing runs when `view` has gone by the time the chooser closes.
void pickBackground(std::shared_ptr<PhotoPicker> picker, std::shared_ptr<EditorSession> session, QWidget* view,
    std::function<void()> closed, std::function<void()> loaded);

} // namespace corvia
