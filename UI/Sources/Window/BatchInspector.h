#pragma once

#include "EditRecipe.h"
#include "PhotoProject.h"
#include "RecipeChange.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

namespace corvia {

class BatchControls;
class PhotoStore;
class SelectionStack;

// What the library inspector shows for two or more selected photos: the fan of selected photos
// above the batch controls. It holds the draft recipe of pending batch changes, which starts as
// the default recipe and returns to it after every apply (whether or not the store took the
// edit), after Reset Changes, and whenever the set of selected photos changes.
class BatchInspector : public QWidget {
    Q_OBJECT

public:
    // `projects`: the selected photos that exist, in the library's order.
    BatchInspector(PhotoStore& store, QList<PhotoProject> projects, QWidget* parent = nullptr);

    const QList<PhotoProject>& projects() const { return m_projects; }
    // The inspector's redraw. A different set of photo ids drops the draft; the same photos in
    // a newer state keep it.
    void setProjects(const QList<PhotoProject>& projects);

    const EditRecipe& draft() const { return m_draft; }
    void setDraft(const EditRecipe& draft);

    // Hands the change to the store for every selected photo, then returns the draft to the
    // default recipe. The store's answer is not waited for.
    void apply(const RecipeChange& change);

    SelectionStack* selectionStack() const { return m_stack; }
    BatchControls* controls() const { return m_controls; }

private:
    QSet<QUuid> ids() const;

    QPointer<PhotoStore> m_store;
    QList<PhotoProject> m_projects;
    EditRecipe m_draft;
    SelectionStack* m_stack;
    BatchControls* m_controls;
};

} // namespace corvia
