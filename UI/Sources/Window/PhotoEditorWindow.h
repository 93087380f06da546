#pragma once

#include "EditorSessions.h"
#include "PhotoWindowBinding.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace InterfaceComponents {
class SettlingInspector;
} // namespace InterfaceComponents

namespace corvia {

class EditorInspector;
class EmptyStatePlaceholder;
class FocusedValues;
class LibraryAlerts;
class PhotoEditorView;
class PhotoStore;
class WindowPresentations;

// The root of a window that edits one photo: its editor with the tool inspector beside it, and
// nothing of the library. The window has its own state (starting with the photo open) and its
// own session cache, so the same photo can be edited here and in the library window at once.
// When the photo leaves the library the window says "Photo unavailable" and stays open. It
// shows the store's alerts and its own sheets, and opens the library when first shown.
class PhotoEditorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize { 720, 540 };
    static constexpr int inspectorMinimumWidth = 300;
    static constexpr int inspectorIdealWidth = 340;
    static constexpr int inspectorMaximumWidth = 460;

    static QString unavailableTitle() { return QStringLiteral("Photo unavailable"); }
    static QString unavailableDescription() { return QStringLiteral("It was deleted, here or on another device."); }

    PhotoEditorWindow(
        PhotoStore& store, const QUuid& projectId, FocusedValues* focused = nullptr, QWidget* parent = nullptr);
    ~PhotoEditorWindow() override;

    const QUuid& projectId() const { return m_projectId; }
    PhotoWindowBinding& window() { return m_window; }
    EditorSessions& sessions() { return m_sessions; }
    // The editor while the path names a photo, else null (the unavailable page shows).
    PhotoEditorView* editor() const { return m_editor; }
    // The tool inspector while the photo is found in the library.
    EditorInspector* editorInspector() const { return m_inspector; }
    EmptyStatePlaceholder* unavailableView() const { return m_unavailable; }
    InterfaceComponents::SettlingInspector* settlingInspector() const { return m_settling; }
    LibraryAlerts* alerts() const { return m_alerts; }
    WindowPresentations* presentations() const { return m_presentations; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void placeToolbar();

    PhotoStore& m_store;
    QUuid m_projectId;
    QPointer<FocusedValues> m_focused;
    PhotoWindowBinding m_window;
    EditorSessions m_sessions;
    QList<QUuid> m_photoIds;
    bool m_shownOnce = false;
    // The photo the editor and inspector were built for.
    std::optional<QUuid> m_shownPhoto;
    bool m_inspectorFound = false;
    bool m_built = false;

    QWidget* m_toolbarRow;
    QStackedWidget* m_pages;
    QWidget* m_editorPage;
    QWidget* m_editorHost;
    QWidget* m_inspectorHost;
    InterfaceComponents::SettlingInspector* m_settling;
    PhotoEditorView* m_editor = nullptr;
    EditorInspector* m_inspector = nullptr;
    EmptyStatePlaceholder* m_unavailable;
    LibraryAlerts* m_alerts;
    WindowPresentations* m_presentations;
};

} // namespace corvia
