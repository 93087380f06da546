#pragma once

#include <QToolBar>

class QToolButton;

namespace corvia {

class AddPhotosMenu;
class PhotoStore;
class PhotoWindowBinding;
class ShareMenu;

// A blank toolbar item: as wide as it can be, so that even spacers centre what lies between them,
// or exactly `width` wide between groups.
QWidget* toolbarSpacer(QWidget* parent, int width = -1);

// The library page's window toolbar: Add Photos in the centre, then "Edit Photo" and the Share
// menu for the selection, and the inspector toggle at the trailing end. It follows the window
// state and the store by itself.
class RegularLibraryToolbar final : public QToolBar {
    Q_OBJECT
public:
    RegularLibraryToolbar(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent = nullptr);

    static constexpr int groupSpacing = 16;

    void setImporting(bool importing);

    AddPhotosMenu* addPhotos() const { return m_addPhotos; }
    QToolButton* editPhoto() const { return m_editPhoto; }
    ShareMenu* share() const { return m_share; }
    QToolButton* inspectorToggle() const { return m_inspector; }

private:
    void refresh();

    PhotoWindowBinding& m_window;
    AddPhotosMenu* m_addPhotos;
    QToolButton* m_editPhoto;
    ShareMenu* m_share;
    QToolButton* m_inspector;
};

} // namespace corvia
