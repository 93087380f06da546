#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace corvia {

class EditorInspector;
class EditorSessions;
class LibraryInspector;
class PhotoStore;
class PhotoWindowBinding;

// The library window's inspector column: the editor's tool inspector while a photo that the
// library holds is open (sharing the editor's session from the window's cache), the library
// inspector otherwise. Its width limits follow the content shown.
class WindowInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorMinimumWidth = 300;
    static constexpr int editorIdealWidth = 340;
    static constexpr int editorMaximumWidth = 460;
    static constexpr int libraryMinimumWidth = 280;
    static constexpr int libraryIdealWidth = 320;
    static constexpr int libraryMaximumWidth = 420;

    WindowInspector(PhotoStore& store, PhotoWindowBinding& window, EditorSessions& sessions, QWidget* parent = nullptr);

    // One of them is set, the other null.
    EditorInspector* editorInspector() const { return m_editor; }
    LibraryInspector* libraryInspector() const { return m_library; }

    QSize sizeHint() const override;

private:
    void refresh();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    EditorSessions& m_sessions;
    // The photo whose editor inspector is shown; none while the library inspector is.
    std::optional<QUuid> m_shownPhoto;
    bool m_built = false;
    QWidget* m_content = nullptr;
    EditorInspector* m_editor = nullptr;
    LibraryInspector* m_library = nullptr;
};

} // namespace corvia
