/*
 * Builds the template's menu from four items and a separator and keeps them in step with the
 * store. addItem gives each item its symbol and wires triggered to a member slot. refresh rewrites
 * titles and availability from the store and the window's selection; it runs on construction, in
 * setTemplate and before each opening. Each slot checks its own QPointers first, since the store
 * or window may be gone by the time an item is chosen.
 */
#include "TemplateMenu.h"

#include "CommandRules.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "TemplateSymbols.h"
#include "ToolbarSymbol.h"
#include "UuidText.h"

#include <QAction>

namespace corvia {

TemplateMenu::TemplateMenu(PhotoStore& store, PhotoWindowBinding& window, PhotoTemplate photoTemplate,
    MenuPresentation presentation, QWidget* parent)
    : QMenu(parent)
    , m_store(&store)
    , m_window(&window)
    , m_template(std::move(photoTemplate))
    , m_presentation(presentation)
{
    m_apply = addItem(QStringLiteral("wand.and.stars"), &TemplateMenu::apply);
    m_newPhotos = addItem(QStringLiteral("sparkles"), &TemplateMenu::toggleNewPhotos);
    m_rename = addItem(QStringLiteral("pencil"), &TemplateMenu::rename);
    // Apply and new-photos get empty titles here and are titled by refresh; rename and delete keep
    // these fixed titles.
    m_rename->setText(QStringLiteral("Rename…"));
    addSeparator();
    m_delete = addItem(QStringLiteral("trash"), &TemplateMenu::remove);
    m_delete->setText(QStringLiteral("Delete Template"));
    connect(this, &QMenu::aboutToShow, this, &TemplateMenu::refresh);
    refresh();
}

QString TemplateMenu::applyTitle(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Apply to Selected Photo");
    if (count == 0)
        return QStringLiteral("Apply to Selected Photos");
    return QStringLiteral("Apply to %1 Selected Photos").arg(count);
}

void TemplateMenu::setTemplate(const PhotoTemplate& photoTemplate)
{
    m_template = photoTemplate;
    refresh();
}

void TemplateMenu::refresh()
{
    // Set before the early return, so the delete item can be found by the template's id even while
    // the store or window is gone.
    m_delete->setObjectName(QStringLiteral("corvia.template.delete.") + Platform::uuidText(m_template.id));
    if (!m_store || !m_window) {
        // With either gone, the three store actions are made unavailable under the presentation's
        // rules, and their titles keep whatever they last showed.
        for (QAction* action : { m_apply, m_newPhotos, m_delete })
            MenuCommandAvailability { false, m_presentation }.apply(*action);
        return;
    }
    const PhotoStore& store = *m_store;
    const QSet<QUuid>& selection = m_window->state().selection;
    m_apply->setText(applyTitle(selection.size()));
    m_newPhotos->setText(usesForNewPhotos(store, m_template.id) ? QStringLiteral("Stop Using for New Photos")
                                                                : QStringLiteral("Use for New Photos"));
    MenuCommandAvailability { canApply(store, m_template.id, selection), m_presentation }.apply(*m_apply);
    const bool changeable = canChangeTemplate(store, m_template.id);
    MenuCommandAvailability { changeable, m_presentation }.apply(*m_newPhotos);
    MenuCommandAvailability { changeable, m_presentation }.apply(*m_delete);
}

QAction* TemplateMenu::addItem(const QString& symbol, void (TemplateMenu::*action)())
{
    QAction* item = addAction(QString());
    // The icon is drawn once, with the menu's palette at creation.
    item->setIcon(TemplateSymbols::icon(symbol, palette(), toolbarSymbolSize));
    connect(item, &QAction::triggered, this, action);
    return item;
}

void TemplateMenu::apply()
{
    // The selection at the moment the item fires gets the template's whole recipe as one edit; the
    // result is not checked.
    if (m_store && m_window)
        m_store->edit(m_window->state().selection, RecipeChange::replace(m_template.recipe));
}

void TemplateMenu::toggleNewPhotos()
{
    if (m_store)
        corvia::toggleNewPhotos(*m_store, m_template.id);
}

void TemplateMenu::rename()
{
    if (m_window)
        m_window->update([id = m_template.id](PhotoWindowState& state) {
            // Only the window state's sheet is set here, to rename this template by its id.
            state.sheet = WindowSheet { WindowSheet::RenameTemplate { id } };
        });
}

void TemplateMenu::remove()
{
    if (m_store)
        m_store->deleteTemplate(m_template.id);
}

} // namespace corvia
