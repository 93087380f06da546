/*
 * Implements the photo grid widget. It keeps the projects, their ids in order and an id-to-index
 * map, and lays the cards out through PhotoGridGeometry. Painting draws only the cards in the
 * repaint rectangle and requests each one's thumbnail from CardThumbnails. Presses, double clicks
 * and context menus are hit-tested with cardAt and become updates of the window's PhotoWindowState
 * or a ProjectMenu; a press followed by enough movement is handed to the drag handler. Repaints
 * follow the thumbnails, the window state, the store's attention set, the keyboard's activity and
 * activation or palette changes.
 */
#include "PhotoGrid.h"

#include "CardThumbnails.h"
#include "GridKeyboard.h"
#include "PhotoGridAccessible.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "ProjectCard.h"
#include "ProjectMenu.h"
#include "ProjectThumbnail.h"
#include "UuidText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

namespace corvia {

PhotoGrid::PhotoGrid(PhotoStore& store, PhotoWindowBinding& window, qreal cardWidth, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_window(window)
    , m_cardWidth(cardWidth)
    , m_thumbnails(new CardThumbnails(store, ProjectCard::thumbnailDimension, thumbnailCapacity, this))
{
    setObjectName(QStringLiteral("corvia.library.grid"));
    PhotoGridAccessible::install();
    // The list that holds the cards; a screen reader names it as it names the grid's Tab stop.
    // After the factory is installed: naming asks for the interface, which is then kept.
    setAccessibleName(QStringLiteral("Photos"));
    // Height-for-width lets the enclosing layout or scroll area ask heightForWidth, so the widget
    // is exactly as tall as its rows at the width it gets.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(false);

    connect(m_thumbnails, &CardThumbnails::changed, this, &PhotoGrid::thumbnailChanged);
    // A change in the window state can change the selection of many cards, so the whole grid is
    // repainted.
    connect(&window, &PhotoWindowBinding::stateChanged, this, qOverload<>(&QWidget::update));
    connect(&store, &PhotoStore::needsAttentionChanged, this, qOverload<>(&QWidget::update));
}

PhotoGrid::~PhotoGrid() = default;

QString PhotoGrid::cardIdentifier(const QUuid& id)
{
    return QStringLiteral("corvia.project.") + Platform::uuidText(id);
}

void PhotoGrid::setProjects(const QList<PhotoProject>& projects)
{
    // An equal list returns early, with no rebuild, no thumbnail pruning and no accessibility
    // event.
    if (projects == m_projects)
        return;
    const bool countChanged = projects.size() != m_projects.size();
    m_projects = projects;
    m_order.clear();
    m_indexes.clear();
    for (const PhotoProject& project : m_projects) {
        m_order << project.id;
        // The map's size before the insert is the project's position, so the ids are numbered 0,
        // 1, 2… in list order while they are distinct.
        m_indexes.insert(project.id, m_indexes.size());
    }
    // Thumbnails of photos that are no longer shown are dropped from the cache.
    m_thumbnails->retainOnly(QSet<QUuid>(m_order.cbegin(), m_order.cend()));
    PhotoGridAccessible::projectsChanged(this);
    // Only the number of projects changes the grid's height, so the geometry is invalidated only
    // then.
    if (countChanged)
        updateGeometry();
    update();
}

void PhotoGrid::setKeyboard(GridKeyboard* keyboard)
{
    if (keyboard == m_keyboard)
        return;
    if (m_keyboard)
        disconnect(m_keyboard, nullptr, this, nullptr);
    m_keyboard = keyboard;
    if (m_keyboard)
        connect(m_keyboard, &GridKeyboard::isActiveChanged, this, qOverload<>(&QWidget::update));
    update();
}

PhotoGridGeometry PhotoGrid::layout() const
{
    return PhotoGridGeometry(width(), m_cardWidth, int(m_projects.size()), &ProjectCard::height);
}

bool PhotoGrid::isEmphasized() const
{
    return isActiveWindow() && (!m_keyboard || m_keyboard->isActive());
}

bool PhotoGrid::isSelected(const QUuid& id) const
{
    return m_window.state().selection.contains(id);
}

void PhotoGrid::click(const QUuid& id)
{
    // The keys held now, not those of the event: what the user holds when the click lands.
    const SelectionModifier modifier = selectionModifier(QGuiApplication::queryKeyboardModifiers());
    // The grid order is passed so that the state can resolve the click against the photos' order.
    m_window.update([&](PhotoWindowState& state) { state.click(id, modifier, m_order); });
}

void PhotoGrid::open(const QUuid& id)
{
    m_window.update([&](PhotoWindowState& state) { state.open(id); });
}

void PhotoGrid::selectOnly(const QUuid& id)
{
    m_window.update([&](PhotoWindowState& state) {
        // Selection, anchor and lead all become this one photo, so later clicks start from it.
        state.selection = { id };
        state.anchor = id;
        state.lead = id;
    });
}

QMenu* PhotoGrid::menuFor(const QUuid& id)
{
    // Several windows are always possible here.
    return new ProjectMenu(m_store, m_window, id, m_openWindow, true, this);
}

int PhotoGrid::heightForWidth(int width) const
{
    // Rounded up so that the widget is never shorter than its last row.
    return qCeil(PhotoGridGeometry(width, m_cardWidth, int(m_projects.size()), &ProjectCard::height).height());
}

QSize PhotoGrid::sizeHint() const
{
    // The preferred width is four minimal columns and three gaps. For example, a card width of 150
    // gives 600 plus three column spacings, rounded up.
    const int width = qCeil(m_cardWidth * 4 + PhotoGridGeometry::columnSpacing * 3);
    return QSize(width, heightForWidth(width));
}

QSize PhotoGrid::minimumSizeHint() const
{
    // The grid is at least one card wide; the height is left at 0 because heightForWidth supplies
    // it.
    return QSize(qCeil(m_cardWidth), 0);
}

void PhotoGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const PhotoGridGeometry grid = layout();
    const bool emphasized = isEmphasized();
    const QSet<QUuid>& attention = m_store.needsAttention();
    const QSet<QUuid>& selection = m_window.state().selection;
    // The flag is set around the loop, so thumbnails reported while they are requested do not
    // queue another repaint of cards that are already being drawn.
    m_painting = true;
    // Only cards that intersect the dirty rectangle are painted and have their thumbnails
    // requested.
    for (int index : grid.cardsIn(event->rect())) {
        const PhotoProject& project = m_projects.at(index);
        const ProjectThumbnail& thumbnail = m_thumbnails->request(project.id, project.edit);
        ProjectCardLook look { project.name, selection.contains(project.id), emphasized, attention.contains(project.id),
            thumbnail.image(), thumbnail.failed() };
        ProjectCard::paint(painter, grid.cardRect(index), look, palette());
    }
    m_painting = false;
}

void PhotoGrid::thumbnailChanged(const QUuid& id)
{
    if (!m_painting)
        repaintCard(id);
}

void PhotoGrid::repaintCard(const QUuid& id)
{
    const int index = indexOf(id);
    // An id that is no longer shown gives -1 and is ignored.
    if (index >= 0)
        update(cardRect(index).toAlignedRect());
}

void PhotoGrid::focusResponder()
{
    if (!m_keyboard)
        return;
    QWidget* responder = m_keyboard->responder();
    // Focus is given only to a responder that has a window and is visible.
    if (responder && responder->window() && responder->isVisible())
        responder->setFocus(Qt::MouseFocusReason);
}

void PhotoGrid::mousePressEvent(QMouseEvent* event)
{
    // Cleared on every press, so a drag can only begin from a left press on a card.
    m_pressed = QUuid();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = cardAt(event->position());
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = m_order.at(index);
    // The press point is where the drag distance test in mouseMoveEvent measures from.
    m_pressPoint = event->position();
    focusResponder();
    click(m_pressed);
}

void PhotoGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Moves are ignored unless there was a press on a card, a drag handler is set and the left
    // button is still down.
    if (m_pressed.isNull() || !m_dragHandler || !(event->buttons() & Qt::LeftButton))
        return;
    // Below the platform's drag distance the press still counts as a click. For example, a move of
    // (3, 2) has a Manhattan length of 5, which with a start distance of 10 starts no drag.
    if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    const QUuid dragged = m_pressed;
    // Cleared before calling the handler, so one press starts at most one drag.
    m_pressed = QUuid();
    m_dragHandler(dragged);
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair has already selected the photo; the second opens it.
    const int index = event->button() == Qt::LeftButton ? cardAt(event->position()) : -1;
    if (index < 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    focusResponder();
    open(m_order.at(index));
}

void PhotoGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Empty space ignores the event, so it propagates to the parent.
    const int index = cardAt(event->pos());
    if (index < 0) {
        event->ignore();
        return;
    }
    QMenu* menu = menuFor(m_order.at(index));
    // The menu deletes itself when it closes, so menus do not pile up as children of the grid.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool PhotoGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = cardAt(help->pos());
        // A tooltip shows only over the attention badge of a card that needs attention. The badge
        // rectangle is passed so the tip hides once the pointer leaves it.
        if (index >= 0 && m_store.needsAttention().contains(m_order.at(index))
            && ProjectCard::badgeRect(cardRect(index)).contains(help->pos())) {
            QToolTip::showText(
                help->globalPos(), ProjectCard::badgeToolTip(), this, ProjectCard::badgeRect(cardRect(index)).toRect());
        } else {
            // Anywhere else, any shown tooltip is hidden and the event is ignored. True is still
            // returned, so QWidget's own tooltip handling never runs.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void PhotoGrid::changeEvent(QEvent* event)
{
    // Emphasis depends on window activation and the colours on the palette, so both changes
    // repaint the whole grid.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvia
