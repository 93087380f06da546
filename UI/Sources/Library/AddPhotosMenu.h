#pragma once

#include "PhotoWindowState.h"

#include <QToolButton>

class QAction;
class QMenu;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// The toolbar's "Add Photos" menu: choose from the Pictures folder (the photo picker), import
// files and folders (the file importer), or paste. The pickers open through the window state,
// after the library has opened when it is still closed. The whole menu is disabled while
// Documents access is refused; each item is disabled while photos cannot be added (the store
// is busy, or the library cannot open) and while picked photos are loading (`importing`).
// None of the items sets a template: chosen photos get the library's template for new photos.
class AddPhotosMenu final : public QToolButton {
    Q_OBJECT

public:
    AddPhotosMenu(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent = nullptr);

    // The window's picker import is loading; the root passes PhotoImporting::importing on.
    void setImporting(bool importing);
    bool importing() const { return m_importing; }

    QMenu* itemsMenu() const { return m_menu; }
    QAction* choosePhotosAction() const { return m_choosePhotos; }
    QAction* importFilesAction() const { return m_importFiles; }
    QAction* pasteAction() const { return m_paste; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void storeChanged();
    void choose(bool PhotoWindowState::*flag);

    PhotoStore& m_store;
    PhotoWindowBinding& m_window;
    QMenu* m_menu = nullptr;
    QAction* m_choosePhotos = nullptr;
    QAction* m_importFiles = nullptr;
    QAction* m_paste = nullptr;
    bool m_importing = false;
};

} // namespace corvia
