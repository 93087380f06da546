/*
 * A toolbar button whose instant-popup menu offers Export… and Share… for one set of photo ids.
 * The constructor builds the button and its menu, then connects the store's library and busy
 * signals to refresh. refresh rebuilds both menu items and enables everything only when the store
 * is there, is not busy and yields at least one shared photo for the ids and drafts. setIds
 * refreshes only when the set differs. share reads the photos again at the moment of the click and
 * opens a ShareLayer over the window, first closing a layer it opened earlier that is still open.
 */
#include "ShareMenu.h"

#include "ExportPhotosButton.h"
#include "PhotoStore.h"
#include "ToolbarSymbol.h"

#include <QAction>
#include <QMenu>

namespace corvia {

ShareMenu::ShareMenu(PhotoStore& store, QSet<QUuid> ids, QHash<QUuid, EditRecipe> drafts,
    std::function<void()> exportAction, const QString& identifier, QWidget* parent)
    : QToolButton(parent)
    , m_store(&store)
    , m_ids(std::move(ids))
    , m_drafts(std::move(drafts))
    , m_exportAction(std::move(exportAction))
    , m_identifier(identifier)
{
    setObjectName(identifier);
    setText(QStringLiteral("Share"));
    setAccessibleName(QStringLiteral("Share"));
    setIcon(toolbarSymbolIcon(*this, QStringLiteral("square.and.arrow.up")));
    setIconSize(QSize(toolbarSymbolSize, toolbarSymbolSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setPopupMode(QToolButton::InstantPopup);
    // No disclosure arrow beside the symbol.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));

    m_menu = new QMenu(this);
    m_menu->setObjectName(identifier + QStringLiteral(".menu"));
    setMenu(m_menu);

    // Either signal can change whether the store is busy or whether any of the photos is left, so
    // either one rebuilds the menu.
    for (auto signal : { &PhotoStore::libraryChanged, &PhotoStore::isBusyChanged })
        connect(&store, signal, this, &ShareMenu::refresh);
    // Run once here so the items and the enabled state exist before the first signal arrives.
    refresh();
}

QString ShareMenu::helpText(qsizetype count)
{
    return count < 2 ? QStringLiteral("Share or export the photo")
                     : QStringLiteral("Share or export the selected photos");
}

void ShareMenu::setIds(const QSet<QUuid>& ids)
{
    // An equal set skips the rebuild, so repeated updates with the same ids do not recreate the
    // actions.
    if (ids == m_ids)
        return;
    m_ids = ids;
    refresh();
}

void ShareMenu::setDrafts(const QHash<QUuid, EditRecipe>& drafts)
{
    m_drafts = drafts;
}

void ShareMenu::refresh()
{
    // Rebuilt like the rest of the view: the export title follows the count.
    m_menu->clear();
    // The empty-function check means a menu built without an export action gives an Export… item
    // that does nothing.
    m_export = ExportPhotosButton::addTo(*m_menu, m_ids.size(), [this] {
        if (m_exportAction)
            m_exportAction();
    });
    m_export->setObjectName(m_identifier + QStringLiteral(".export"));
    m_menu->addSeparator();
    m_services = m_menu->addAction(QStringLiteral("Share…"));
    m_services->setObjectName(m_identifier + QStringLiteral(".services"));
    connect(m_services, &QAction::triggered, this, &ShareMenu::share);

    // m_store is a QPointer, so once the store is gone this is false and the button stays
    // disabled.
    const bool enabled = m_store && !m_store->isBusy() && !m_store->sharedPhotos(m_ids, m_drafts).isEmpty();
    setEnabled(enabled);
    m_export->setEnabled(enabled);
    m_services->setEnabled(enabled);
    setToolTip(helpText(m_ids.size()));
}

void ShareMenu::share()
{
    if (!m_store)
        return;
    // The photos as they are now: a photo deleted since the menu was drawn is left out.
    QList<SharedPhoto> photos = m_store->sharedPhotos(m_ids, m_drafts);
    if (photos.isEmpty())
        return;
    // Only one layer at a time; the QPointer reads null once an earlier layer has closed and
    // deleted itself through WA_DeleteOnClose.
    if (m_layer)
        m_layer->close();
    auto* layer = new ShareLayer(std::move(photos), window(), m_start);
    layer->setAttribute(Qt::WA_DeleteOnClose);
    m_layer = layer;
    layer->open();
}

} // namespace corvia
