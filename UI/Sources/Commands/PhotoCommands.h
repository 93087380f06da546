#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace InterfaceComponents {
class EditActions;
} // namespace InterfaceComponents

namespace corvia {

class EditorSession;
class FocusedValues;
class PhotoStore;
class PhotoWindowBinding;

// What the menus need from the application shell, which sits above this module. Every one may
// be left empty: an item whose service is missing is disabled (the window ones) or falls back to
// the default named beside it.
struct PhotoCommandServices {
    // File "New Window": opens another library window.
    std::function<void()> newWindow;
    // File "Settings…": opens (or brings forward) the settings window.
    std::function<void()> openSettings;
    // File "Close Window"; by default the application's active window is closed.
    std::function<void()> closeWindow;
    // File "Quit"; by default every window is closed and the event loop ends.
    std::function<void()> quit;
    // Image "Open in New Window": opens the single-photo window for the photo.
    std::function<void(const QUuid&)> openPhotoWindow;
    // Help "About Corvia".
    std::function<void()> showAbout;
    // The signal that a request could not be served; QApplication::beep() by default.
    std::function<void()> beep;
    // Opens a link with the desktop's handler; QDesktopServices::openUrl by default.
    std::function<void(const QUrl&)> openUrl;
};

// The application's menu-bar commands. Linux has no application-wide menu bar, so the shell
// calls populate() once for the menu bar of every library and photo window; all of them show
// the same actions, which act on the key window through the focused-values registry: its window
// state, the editing session of the editor shown in it, and the one store.
//
// Titles, enabled states and the presence of the editor's Undo and Redo are brought up to date
// on every change of the store's observed state, of the key window's state and of the focused
// values, so a menu never shows a stale title; a change of the focus widget brings them up to
// date once the event loop runs, since the focus often moves while widgets are being destroyed.
// No refresh searches a widget tree. Each action's objectName is its identifier
// (`corvia.command.…` for the photo commands, `corvia.menu.…` for the standard items), and
// each action looks the window, photo or template up again when triggered, so an item chosen
// after its target went away does nothing.
//
// A shortcut never takes a text-editing key from a focused text field: Undo and Redo send the
// request to the field, and a photo command whose key edits text yields it (Ctrl+Backspace
// deletes a word of a caption, never the photo). The other photo shortcuts act from a field too
// (Ctrl+E exports while the caption is being typed), unless their command cannot act just then.
// New Window, Settings, Close Window and Quit keep their keys everywhere.
//
// The photo and template actions are created here and shared by all menu bars; the shell owns
// the menu bars. GUI thread only; the registry and the store outlive this object.
class PhotoCommands final : public QObject {
    Q_OBJECT
public:
    // The address users write to for help, as the build sets it (CORVIA_SUPPORT_ADDRESS).
    static QString supportAddress();
    // The link of "Email Corvia Team…".
    static QUrl supportLink();
    // The title of the apply-template item for `count` selected photos.
    static QString applyTemplateTitle(qsizetype count);

    PhotoCommands(
        FocusedValues& focused, PhotoStore& store, PhotoCommandServices services = {}, QObject* parent = nullptr);
    ~PhotoCommands() override;

    // Adds the File, Edit, Image, View and Help menus, in that order, to `bar`; the menus are
    // children of the bar and go with it.
    void populate(QMenuBar* bar);

    // Appends an item to the end of the Help menu of every menu bar, populated before or after
    // (the feedback and update items of other subsystems). The action stays the caller's.
    void addHelpAction(QAction* action);

    // The action with this identifier, or null.
    QAction* action(const QString& identifier) const;
    // Every action in menu order, separators left out.
    const QList<QAction*>& actions() const { return m_actions; }

    // Brings every title and enabled state up to date; runs by itself on every change it
    // follows, and before a menu opens.
    void refresh();
    // Puts the shown undo group's items into every Edit menu in place of the other group's.
    void placeUndoGroup(bool editorGroup);

    // The Undo and Redo of the editor's group (also their shortcuts). Public for the shell's
    // tests and for views that offer the same requests.
    void undo();
    void redo();

protected:
    // Lets a focused text field keep the photo commands' text-editing keys, and keeps the
    // others from it (ShortcutOverride).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Inputs;
    enum class StepDirection { undo, redo };

    void buildActions();
    QAction* make(const QString& identifier, const QString& text, std::function<void()> trigger);
    QAction* separator();
    void followWindow();
    Inputs inputs() const;
    void step(StepDirection direction);
    void beep();

    // Actions.
    void chooseFiles(bool photos);
    void rename();
    void exportTargets();
    void copyEdits();
    void pasteEdits();
    void deleteTargets();
    void editPhoto();
    void openInNewWindow();
    void removeBackground();
    void toggleCompare();
    void saveTemplate();
    void applyTemplate();
    void toggleNewPhotos();
    void renameTemplate();
    void deleteTemplate();
    void toggleInspector();
    void toggleSidebar();

    FocusedValues& m_focused;
    PhotoStore& m_store;
    PhotoCommandServices m_services;
    // The key window's values: the registry's, except while a menu holds the focus window.
    QPointer<PhotoWindowBinding> m_followed;
    bool m_followedIsPhotoWindow = false;
    std::weak_ptr<EditorSession> m_keyEditor;
    // Coalesces the refreshes that focus changes ask for into one from the event loop.
    QTimer m_focusRefresh;

    InterfaceComponents::EditActions* m_editActions;
    QList<QAction*> m_actions;
    QHash<QString, QAction*> m_byIdentifier;
    // The items of each menu in order; null stands for a separator.
    QList<QAction*> m_file;
    QList<QAction*> m_edit;
    QList<QAction*> m_image;
    QList<QAction*> m_view;
    QList<QAction*> m_help;
    QList<QPointer<QAction>> m_extraHelp;
    QList<QPointer<QMenu>> m_helpMenus;
    QList<QPointer<QMenu>> m_menus;
};

} // namespace corvia
