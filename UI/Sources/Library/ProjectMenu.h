#pragma once

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// The context menu of one photo card. Items whose condition fails are left out rather than
// disabled. Every item but Copy Edits acts on the targets: the window's selection when it holds
// the right-clicked photo, else that photo alone, read again when an item runs so that a
// selection changed meanwhile is what the item acts on. Copy Edits looks at the right-clicked
// photo alone and does nothing when it has been deleted while the menu was open.
class ProjectMenu : public QMenu {
    Q_OBJECT
public:
    // `openWindow` opens a window for a photo; "Open in New Window" is offered only when the
    // application supports several windows.
    ProjectMenu(PhotoStore& store, PhotoWindowBinding& window, const QUuid& project,
        std::function<void(const QUuid&)> openWindow, bool supportsMultipleWindows, QWidget* parent = nullptr);

    QSet<QUuid> targets() const;

    // "Copy", "Copy 3 Photos", ...: `single` below two photos, else `counted` with the count in
    // place of %lld.
    static QString countedTitle(const QString& single, const QString& counted, qsizetype count);

private:
    QAction* addItem(const QString& title, const QString& symbol, std::function<void()> action);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QUuid m_project;
};

} // namespace corvia
