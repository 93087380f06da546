/*
 * Owns the batch draft and the selected projects, and shows the selection stack above the batch
 * controls. The controls reach the draft only through two lambdas, one reading m_draft and one
 * calling setDraft(). setDraft() always ends in showDraft(), so every write, from any control,
 * redraws them.
 */
#include "BatchInspector.h"

#include "BatchControls.h"
#include "InspectorForm.h"
#include "PhotoStore.h"
#include "SelectionStack.h"
#include "SheetSection.h"

namespace corvia {

// m_draft is declared before m_controls, so it already holds the default recipe when the controls
// read it while they are being built.
BatchInspector::BatchInspector(PhotoStore& store, QList<PhotoProject> projects, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_projects(std::move(projects))
    , m_stack(new SelectionStack(store, m_projects))
    , m_controls(
          new BatchControls(store, { [this] { return m_draft; }, [this](const EditRecipe& draft) { setDraft(draft); } },
              m_projects.size(), [this](const RecipeChange& change) { apply(change); }))
{
    InspectorForm* form = InspectorForm::filling(this);
    auto* header = new SheetSection;
    header->addRow(m_stack);
    form->addSection(header);
    form->addWidget(m_controls);
}

QSet<QUuid> BatchInspector::ids() const
{
    QSet<QUuid> ids;
    for (const PhotoProject& project : m_projects)
        ids.insert(project.id);
    return ids;
}

void BatchInspector::setProjects(const QList<PhotoProject>& projects)
{
    const QSet<QUuid> before = ids();
    m_projects = projects;
    m_stack->setProjects(m_projects);
    m_controls->setCount(m_projects.size());
    // Sets ignore order and state: reordered or refreshed projects keep the draft, while adding or
    // removing a photo resets it.
    if (ids() != before)
        setDraft(EditRecipe());
}

void BatchInspector::setDraft(const EditRecipe& draft)
{
    m_draft = draft;
    m_controls->showDraft();
}

void BatchInspector::apply(const RecipeChange& change)
{
    // The edit goes to every selected id; if the store is gone, only the draft is reset.
    if (m_store)
        m_store->edit(ids(), change);
    // At once, before the store has finished, and also when it refused.
    setDraft(EditRecipe());
}

} // namespace corvia
