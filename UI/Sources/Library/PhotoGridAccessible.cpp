/*
 * Provides the accessibility tree of the photo grid. A factory registered once per process gives
 * each PhotoGrid a PhotoGridAccessible with the List role. Its children are ProjectCardAccessible
 * elements, created on demand by child(), registered with QAccessible and cached by photo id, so
 * each id keeps the same element until the grid's interface deletes them. A card element looks up
 * its name, rectangle and state through the grid by id on every call, so it follows reordering. It
 * becomes invalid when its photo leaves the grid or the grid is destroyed.
 */
#include "PhotoGridAccessible.h"

#include "PhotoGrid.h"

#include <QWindow>

namespace corvia {

namespace {

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    // The class name must match exactly, so a subclass of PhotoGrid does not get this interface.
    if (className == QLatin1String(PhotoGrid::staticMetaObject.className()) && object && object->isWidgetType())
        return new PhotoGridAccessible(static_cast<PhotoGrid*>(object));
    return nullptr;
}

} // namespace

PhotoGridAccessible::PhotoGridAccessible(PhotoGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List)
{
}

PhotoGridAccessible::~PhotoGridAccessible()
{
    // The card elements were registered in child(), so they are unregistered and deleted through
    // QAccessible here.
    for (QAccessible::Id card : std::as_const(m_cards))
        QAccessible::deleteAccessibleInterface(card);
}

void PhotoGridAccessible::install()
{
    // The function-local static runs the lambda once, so the calls from every grid's constructor
    // install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void PhotoGridAccessible::projectsChanged(PhotoGrid* grid)
{
    // Nothing is sent while no assistive technology is active.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(grid, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

PhotoGrid* PhotoGridAccessible::grid() const
{
    return static_cast<PhotoGrid*>(widget());
}

int PhotoGridAccessible::childCount() const
{
    return int(grid()->order().size());
}

QAccessibleInterface* PhotoGridAccessible::child(int index) const
{
    const QList<QUuid>& order = grid()->order();
    if (index < 0 || index >= order.size())
        return nullptr;
    const QUuid& id = order.at(index);
    // An element already created for this id is reused.
    auto found = m_cards.constFind(id);
    if (found != m_cards.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* card = new ProjectCardAccessible(grid(), id);
    // Registering yields the id that the cache keeps and that the destructor deletes.
    m_cards.insert(id, QAccessible::registerAccessibleInterface(card));
    return card;
}

int PhotoGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* card = dynamic_cast<const ProjectCardAccessible*>(child);
    // Anything other than a card, or a card whose photo is gone, gives -1.
    return card ? grid()->indexOf(card->id()) : -1;
}

QAccessibleInterface* PhotoGridAccessible::childAt(int x, int y) const
{
    // x and y are global coordinates and are mapped into the grid. A point off every card makes
    // cardAt return -1, which child() turns into nullptr.
    return child(grid()->cardAt(grid()->mapFromGlobal(QPoint(x, y))));
}

ProjectCardAccessible::ProjectCardAccessible(PhotoGrid* grid, const QUuid& id)
    : m_grid(grid)
    , m_id(id)
{
}

bool ProjectCardAccessible::isValid() const
{
    // A card is valid only while the grid exists and still shows its photo.
    return m_grid && m_grid->indexOf(m_id) >= 0;
}

QWindow* ProjectCardAccessible::window() const
{
    return m_grid ? m_grid->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ProjectCardAccessible::parent() const
{
    return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
}

QString ProjectCardAccessible::text(QAccessible::Text type) const
{
    if (!isValid())
        return {};
    switch (type) {
    case QAccessible::Name:
        return m_grid->projects().at(m_grid->indexOf(m_id)).name;
    case QAccessible::UserText:
        return PhotoGrid::cardIdentifier(m_id);
    default:
        return {};
    }
}

QRect ProjectCardAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = m_grid->cardRect(m_grid->indexOf(m_id)).toAlignedRect();
    return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State ProjectCardAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.selected = m_grid->isSelected(m_id);
    const QRect local = m_grid->cardRect(m_grid->indexOf(m_id)).toAlignedRect();
    // The card is offscreen when no part of its rectangle lies in the grid's visible region, for
    // example when it is scrolled out of view.
    state.offscreen = m_grid->visibleRegion().intersected(local).isEmpty();
    return state;
}

void* ProjectCardAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is the only one offered.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList ProjectCardAccessible::actionNames() const
{
    return { pressAction(), PhotoGridAccessible::openAction() };
}

void ProjectCardAccessible::doAction(const QString& actionName)
{
    if (!isValid())
        return;
    if (actionName == pressAction())
        m_grid->selectOnly(m_id);
    else if (actionName == PhotoGridAccessible::openAction())
        m_grid->open(m_id);
}

} // namespace corvia
