#pragma once

#include "PhotoGridGeometry.h"
#include "PhotoProject.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QMenu;

namespace corvia {

class CardThumbnails;
class GridKeyboard;
class PhotoStore;
class PhotoWindowBinding;

// The grid of photo cards. One widget for the whole grid, as tall as all its rows, meant to sit
// in the page's scroll area: it paints only the cards inside the area Qt asks it to repaint,
// which in a scroll area is the part in view, and asks thumbnails only for those cards
// (ProjectCard draws them, CardThumbnails loads them), so a library of thousands of photos
// costs no more than a screenful.
//
// A click focuses the grid's keyboard responder and then acts on the window's selection with
// the modifier keys held at that moment; a double click opens the photo; a right click shows
// the photo's ProjectMenu. Each card is one accessibility element (see PhotoGridAccessible).
class PhotoGrid : public QWidget {
    Q_OBJECT
public:
    // `cardWidth` is the smallest width of a column.
    PhotoGrid(PhotoStore& store, PhotoWindowBinding& window, qreal cardWidth, QWidget* parent = nullptr);
    ~PhotoGrid() override;

    // At least one screenful of a large display.
    static constexpr int thumbnailCapacity = 512;

    static QString cardIdentifier(const QUuid& id);

    // The photos shown, in grid order.
    void setProjects(const QList<PhotoProject>& projects);
    const QList<PhotoProject>& projects() const { return m_projects; }
    const QList<QUuid>& order() const { return m_order; }
    // The window's grid keyboard; while one is set the selection is emphasized only while it is
    // active. None by default.
    void setKeyboard(GridKeyboard* keyboard);
    // Opens a window for a photo, for the menus' "Open in New Window".
    void setOpenWindow(std::function<void(const QUuid&)> openWindow) { m_openWindow = std::move(openWindow); }
    // Called when a card is dragged, with its photo's id; the page's drag container starts the
    // drag with its payload. Without it cards are not dragged.
    void setDragHandler(std::function<void(const QUuid&)> handler) { m_dragHandler = std::move(handler); }

    PhotoGridGeometry layout() const;
    QRectF cardRect(int index) const { return layout().cardRect(index); }
    int cardAt(const QPointF& point) const { return layout().cardAt(point); }
    int indexOf(const QUuid& id) const { return m_indexes.value(id, -1); }
    // The window is drawn as active and the grid holds keyboard focus (or no keyboard is set).
    bool isEmphasized() const;
    bool isSelected(const QUuid& id) const;

    // What clicks, the accessibility actions and the menu's Open do.
    void click(const QUuid& id);
    void open(const QUuid& id);
    void selectOnly(const QUuid& id);
    // The context menu of a card, owned by the caller.
    QMenu* menuFor(const QUuid& id);

    PhotoStore& store() const { return m_store; }
    CardThumbnails& thumbnails() const { return *m_thumbnails; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void focusResponder();
    void thumbnailChanged(const QUuid& id);
    void repaintCard(const QUuid& id);

    PhotoStore& m_store;
    PhotoWindowBinding& m_window;
    qreal m_cardWidth;
    QList<PhotoProject> m_projects;
    QList<QUuid> m_order;
    QHash<QUuid, int> m_indexes;
    QPointer<GridKeyboard> m_keyboard;
    CardThumbnails* m_thumbnails;
    std::function<void(const QUuid&)> m_openWindow;
    std::function<void(const QUuid&)> m_dragHandler;
    // Thumbnails asked for while painting report at once; the paint already draws them.
    bool m_painting = false;
    QPointF m_pressPoint;
    QUuid m_pressed;
};

} // namespace corvia
