#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace corvia {

class PhotoGrid;

// The photo grid for assistive technology: one child element per card, whether it is in view or
// not, created when first asked for. A card element has the button role and the selected state
// while selected; its press action selects only its photo, and its "Open" action opens it as a
// double click does. The card has no widget, so its identifier ("corvia.project." and the
// photo's upper-case UUID) is its user text, the name the screen reader reads is the photo's.
class PhotoGridAccessible : public QAccessibleWidget {
public:
    explicit PhotoGridAccessible(PhotoGrid* grid);
    ~PhotoGridAccessible() override;

    static QString openAction() { return QStringLiteral("Open"); }

    // Registers the factory that gives photo grids this interface; once per process.
    static void install();
    // Tells assistive technology that the cards changed, when one is listening.
    static void projectsChanged(PhotoGrid* grid);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    PhotoGrid* grid() const;

    // One element per photo for the grid's lifetime, so a screen reader keeps its place.
    mutable QHash<QUuid, QAccessible::Id> m_cards;
};

// One card of the photo grid.
class ProjectCardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ProjectCardAccessible(PhotoGrid* grid, const QUuid& id);

    const QUuid& id() const { return m_id; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PhotoGrid> m_grid;
    QUuid m_id;
};

} // namespace corvia
