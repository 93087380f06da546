#pragma once

#include "MenuCommandAvailability.h"
#include "PhotoTemplate.h"

#include <QMenu>
#include <QPointer>

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// The menu of one template: apply it to the selected photos, use it (or stop using it) for new
// photos, rename it, delete it. The sidebar row shows it as its context menu, the template page
// as its toolbar's pull-down. Titles and availability are read from the store and the window
// each time the menu opens, so they follow the selection, the new-photo setting and the store's
// ready and busy flags. Every action starts a store operation (or presents the rename sheet) and
// never waits for it.
class TemplateMenu : public QMenu {
    Q_OBJECT
public:
    TemplateMenu(PhotoStore& store, PhotoWindowBinding& window, PhotoTemplate photoTemplate,
        MenuPresentation presentation, QWidget* parent = nullptr);

    // "Apply to Selected Photo" for one, "Apply to Selected Photos" for none, else "Apply to 3
    // Selected Photos".
    static QString applyTitle(qsizetype count);

    const PhotoTemplate& photoTemplate() const { return m_template; }
    // The template page keeps its menu and hands it the template whenever the store changes it.
    void setTemplate(const PhotoTemplate& photoTemplate);

    // Reads the titles and availability again; the menu does so itself each time it opens.
    void refresh();

    QAction* applyAction() const { return m_apply; }
    QAction* newPhotosAction() const { return m_newPhotos; }
    QAction* renameAction() const { return m_rename; }
    QAction* deleteAction() const { return m_delete; }

private:
    QAction* addItem(const QString& symbol, void (TemplateMenu::*action)());
    void apply();
    void toggleNewPhotos();
    void rename();
    void remove();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    PhotoTemplate m_template;
    MenuPresentation m_presentation;
    QAction* m_apply;
    QAction* m_newPhotos;
    QAction* m_rename;
    QAction* m_delete;
};

} // namespace corvia
