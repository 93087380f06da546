#pragma once

#include "EditRecipe.h"
#include "ShareLayer.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QUuid>

#include <functional>

class QAction;
class QMenu;

namespace corvia {

class PhotoStore;

// The toolbar's Share menu for a set of photos: "Export…" (ExportPhotosButton, doing what the
// caller passes) and "Share…", which opens the share layer over the store's shared photos, the
// drafts replacing the saved recipes of photos open in an editor. The whole menu is disabled
// while none of the photos is left in the library or while the store runs an operation; whether
// the library is open is not asked. `identifier` names the menu; its items add ".export" and
// ".services".
class ShareMenu final : public QToolButton {
    Q_OBJECT
public:
    ShareMenu(PhotoStore& store, QSet<QUuid> ids, QHash<QUuid, EditRecipe> drafts, std::function<void()> exportAction,
        const QString& identifier, QWidget* parent = nullptr);

    static QString helpText(qsizetype count);

    void setIds(const QSet<QUuid>& ids);
    void setDrafts(const QHash<QUuid, EditRecipe>& drafts);
    const QSet<QUuid>& ids() const { return m_ids; }

    QMenu* itemsMenu() const { return m_menu; }
    QAction* exportAction() const { return m_export; }
    QAction* servicesAction() const { return m_services; }
    // The layer "Share…" opened last, while it is open.
    ShareLayer* layer() const { return m_layer; }
    // How the layer starts the e-mail program; the system's by default.
    void setProgramStarter(ProgramStarter start) { m_start = std::move(start); }

private:
    void refresh();
    void share();

    QPointer<PhotoStore> m_store;
    QSet<QUuid> m_ids;
    QHash<QUuid, EditRecipe> m_drafts;
    std::function<void()> m_exportAction;
    QString m_identifier;
    QMenu* m_menu;
    QAction* m_export = nullptr;
    QAction* m_services = nullptr;
    QPointer<ShareLayer> m_layer;
    ProgramStarter m_start;
};

} // namespace corvia
