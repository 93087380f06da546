#pragma once

#include "EditorSessions.h"
#include "EditorTitleMenu.h"
#include "SamplePhotoLoader.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace InterfaceComponents {
class SettlingInspector;
} // namespace InterfaceComponents

namespace corvia {

class FocusedValues;
class LibraryGridPage;
class LibrarySidebar;
class PhotoEditorView;
class PhotoStore;
class PhotoWindowBinding;
class TemplatePage;
class WindowInspector;

// The library window's layout: the sidebar with the search field, and the detail column with
// the inspector column on its trailing side. The detail shows the library page (a template's
// page while its section is picked, else the photo grid) or, while the window's path names a
// photo, that photo's editor over it. Every change of the open photo after the first look keeps
// only that photo's session in the window's cache, so the editor and the inspector always share
// one session. Each page's toolbar is placed along the top of the detail column.
//
// The editor's way back to the library page is the back button at the start of its toolbar,
// titled with the page's title, and Escape or Alt+Left while no text field has the keyboard and
// nothing is up over the editor. When the editor closes with the keyboard inside it or its
// inspector, the keyboard moves to the page before their controls go (the grid takes it).
class RegularLibraryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 200;
    static constexpr int sidebarIdealWidth = 230;
    static constexpr int sidebarMaximumWidth = 320;
    static constexpr int detailMinimumWidth = 360;
    static constexpr int detailIdealWidth = 640;
    static constexpr int searchMargin = 8;

    static QString searchPrompt() { return QStringLiteral("Search photos"); }

    // The layout shown in this top-level window, or null. Looked up among the living layouts,
    // never by searching the window's widgets, which may be half destroyed at the time.
    static RegularLibraryView* inWindow(const QWidget* window);

    RegularLibraryView(PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples,
        FocusedValues* focused = nullptr, EditorTitleMenu::WindowOpener openWindow = {}, QWidget* parent = nullptr);
    ~RegularLibraryView() override;

    void setImporting(bool importing);
    // Closes the editor: the page the photo was opened from shows again.
    void goBack();
    // The title of the library page under the editor: the section's, or its template's name.
    QString pageTitle() const;

    EditorSessions& sessions() { return m_sessions; }
    QSplitter* splitter() const { return m_splitter; }
    LibrarySidebar* sidebar() const { return m_sidebar; }
    QLineEdit* searchField() const { return m_search; }
    // The library page of the detail column: exactly one of the two is set.
    LibraryGridPage* gridPage() const { return m_gridPage; }
    TemplatePage* templatePage() const { return m_templatePage; }
    // The editor while a photo is open, else null.
    PhotoEditorView* editor() const { return m_editor; }
    // Whether the detail column shows the editor (rather than the library page).
    bool showsEditor() const;
    InterfaceComponents::SettlingInspector* settlingInspector() const { return m_settling; }
    WindowInspector* inspector() const { return m_inspector; }

private:
    void windowChanged();
    void releaseEditorFocus();
    void backKey();
    void buildRootPage();
    void buildEditor();
    void dropRootPage();
    void placeToolbars();
    void fitInspector();

    PhotoStore& m_store;
    QPointer<PhotoWindowBinding> m_window;
    SamplePhotoLoader m_samples;
    QPointer<FocusedValues> m_focused;
    EditorTitleMenu::WindowOpener m_openWindow;
    EditorSessions m_sessions;
    bool m_importing = false;
    // The template whose page is the root, or none for the grid page.
    std::optional<QUuid> m_rootTemplate;
    bool m_rootBuilt = false;
    // The open photo as last seen; its changes prune the session cache.
    std::optional<QUuid> m_openPhoto;

    QSplitter* m_splitter;
    QWidget* m_sidebarColumn;
    LibrarySidebar* m_sidebar;
    QLineEdit* m_search;
    QWidget* m_detail;
    QWidget* m_rootToolbar;
    QWidget* m_editorToolbar;
    QStackedWidget* m_stack;
    QWidget* m_rootHost;
    QWidget* m_rootPage = nullptr;
    LibraryGridPage* m_gridPage = nullptr;
    TemplatePage* m_templatePage = nullptr;
    PhotoEditorView* m_editor = nullptr;
    InterfaceComponents::SettlingInspector* m_settling;
    WindowInspector* m_inspector;
    // Escape and Alt+Left while the editor shows.
    QShortcut* m_backKeys;
};

} // namespace corvia
