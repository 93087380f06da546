#pragma once

#include <QToolButton>
#include <QUuid>

#include <functional>

class QAction;
class QMenu;

namespace corvia {

// The menu of the photo being edited. A Linux window title cannot carry a menu, so it is a tool
// button at the start of the editor's toolbar that shows the photo's name and opens the menu:
// "Rename…", "Save Look as Template…" and, when the window can open photo windows, "Open in New
// Window" for this photo. The editor screen decides what renaming and saving a template do.
class EditorTitleMenu : public QToolButton {
    Q_OBJECT
public:
    // Opens a window of its own for the photo with this id; the application's windows provide it.
    using WindowOpener = std::function<void(const QUuid&)>;

    EditorTitleMenu(QUuid projectId, std::function<void()> rename, std::function<void()> saveTemplate,
        WindowOpener openWindow = {}, QWidget* parent = nullptr);

    // The photo's name, shown on the button.
    void setName(const QString& name);

    QMenu* itemsMenu() const { return m_menu; }
    QAction* renameAction() const { return m_rename; }
    QAction* saveTemplateAction() const { return m_saveTemplate; }
    // None when no window opener was given.
    QAction* openWindowAction() const { return m_openWindow; }

private:
    QUuid m_projectId;
    QMenu* m_menu;
    QAction* m_rename;
    QAction* m_saveTemplate;
    QAction* m_openWindow = nullptr;
};

} // namespace corvia
