#pragma once

#include "PhotoError.h"
#include "SerialQueue.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvia {

// One photo chosen in the photo picker. Its bytes are read only when they are asked for, so
// choosing many large photos costs nothing until they are loaded one by one.
class PickedPhoto {
public:
    virtual ~PickedPhoto() = default;
    // The photo's encoded bytes, read whole. Blocking: the picker calls it on its own queue.
    // An empty result means the item has no data; a read that fails throws PhotoError.
    virtual QByteArray data() const = 0;
};

// A photo the user chose as a file: the path is kept and the file is read on demand.
class PickedPhotoFile final : public PickedPhoto {
public:
    explicit PickedPhotoFile(QString path)
        : m_path(std::move(path))
    {
    }
    const QString& path() const { return m_path; }
    QByteArray data() const override;

private:
    QString m_path;
};

using PickedPhotos = QList<std::shared_ptr<PickedPhoto>>;

// What the picker is asked for: one photo (an inspector's background picture or logo) or
// several (the library's import), at most `limit` of them, under a title that says what is
// chosen ("Choose Photos", "Choose a Logo").
struct PhotoPickerRequest {
    enum class Selection { single, multiple };
    Selection selection = Selection::multiple;
    int limit = 30;
    QString title;
};

// What puts the chooser on screen: the desktop's (DesktopPhotoPresenter) or a test's script.
// It offers only images, starting in the user's Pictures folder, and calls `chosen` exactly
// once, on the GUI thread, with the items in the order chosen; an empty list when the user
// closed it without choosing. It need not enforce the request's limit: the picker does.
class PhotoPickerPresenter {
public:
    virtual ~PhotoPickerPresenter() = default;
    virtual void present(QWidget* parent, const PhotoPickerRequest& request, std::function<void(PickedPhotos)> chosen)
        = 0;
};

// The photo picker of this system: the platform has none, so a file chooser of images stands
// in for it. Choosing and loading are separate steps: choose() delivers lightweight items and
// load() reads one item's bytes on the picker's serial queue, so items handed to load() one
// after another are read strictly in turn, and an item never handed over is never read.
//
// GUI thread only, apart from the reads on the queue. One chooser is up at a time.
class PhotoPicker {
public:
    struct Result {
        PickedPhotos items;
        // Set when the choice broke the request's limit; `items` is then empty and nothing
        // has been read.
        std::optional<PhotoError> refusal;
    };

    explicit PhotoPicker(std::shared_ptr<PhotoPickerPresenter> presenter);
    ~PhotoPicker();

    PhotoPicker(const PhotoPicker&) = delete;
    PhotoPicker& operator=(const PhotoPicker&) = delete;

    // Puts up the chooser for `parent` and calls `completion` once when it closes. A second
    // call while one is up is ignored (the first completion still comes).
    void choose(QWidget* parent, const PhotoPickerRequest& request, std::function<void(Result)> completion);
    bool isChoosing() const { return m_choosing; }

    // Reads the item's bytes after every read queued before it. An item without data (see
    // PickedPhoto::data) fails with PhotoError::unreadableImage.
    QFuture<QByteArray> load(std::shared_ptr<PickedPhoto> item);

    // The refusal of a choice of more than `limit` photos.
    static PhotoError tooManyPhotos(int limit);

private:
    std::shared_ptr<PhotoPickerPresenter> m_presenter;
    bool m_choosing = false;
    // Set to false when the picker goes, so a chooser that answers later is ignored.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.photo-picker") };
};

} // namespace corvia
