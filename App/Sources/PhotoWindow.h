#pragma once

#include <QMainWindow>
#include <QUuid>

namespace corvia {

class FocusedValues;
class PhotoEditorWindow;
class PhotoStore;

// A window for one photo, identified as "photo" and titled "Photo", tied to its photo's UUID
// for its whole life. Without a UUID it stays empty.
class PhotoWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize { 1100, 760 };
    static constexpr QSize minimumWindowSize { 720, 540 };

    PhotoWindow(PhotoStore& store, const QUuid& projectId, FocusedValues* focused = nullptr, QWidget* parent = nullptr);

    const QUuid& projectId() const { return m_projectId; }
    // The editor of the photo; null for a window without a photo.
    PhotoEditorWindow* content() const { return m_content; }

private:
    QUuid m_projectId;
    PhotoEditorWindow* m_content = nullptr;
};

} // namespace corvia
