#pragma once

#include "LibrarySection.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;
class StorageStatusLabel;
class TemplateRow;

// The first column of the library window: a list with the library's fixed sections ("All
// Photos", "Unedited" and, while some photo's cut-out failed, "Needs Attention"), each with its
// count as a badge, and under "Templates" one row per saved template (or a line saying how to
// make one). The list's selection is the window's section: picking a row sets it and leaves the
// editor for that page (a click on the row already picked, or Return on it, leaves it too), and a
// cleared selection leaves the section as it was. Below the list, once the library is open, the
// storage line. Everything follows the store's observed state; the sidebar itself changes nothing
// but the window's section and path.
class LibrarySidebar : public QWidget {
    Q_OBJECT
public:
    // What a row of the list is.
    enum class RowKind { header, section, templateRow, emptyTemplates };
    static constexpr int kindRole = Qt::UserRole;
    static constexpr int countRole = Qt::UserRole + 1;
    static constexpr int symbolRole = Qt::UserRole + 2;
    // The accessibility identifier of the row ("corvia.sidebar.all", ...).
    static constexpr int identifierRole = Qt::UserRole + 3;

    static constexpr int headerHeight = 26;
    static constexpr int rowHeight = 28;
    static constexpr int rowInset = 8;
    static constexpr int symbolSize = 16;
    static constexpr int symbolGap = 8;
    static constexpr int badgeHeight = 16;
    static constexpr int badgePadding = 6;
    static constexpr qreal selectionCornerRadius = 6;
    // The picked row is a neutral plate, so a drop target's accent tint stands apart from it.
    static constexpr qreal selectionOpacity = 0.1;
    static constexpr qreal emptyTextOpacity = 0.72;
    static constexpr int storageInset = 12;
    static constexpr int minimumWidth = 180;

    LibrarySidebar(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The row of a fixed section or a template's row item; null when the list holds none (a
    // hidden "Needs Attention" row counts as none).
    QListWidgetItem* item(const LibrarySection& section) const;
    TemplateRow* templateRow(const QUuid& id) const;
    // The line shown in place of template rows, null while templates exist.
    QLabel* emptyTemplatesLabel() const { return m_emptyLabel; }
    // Shown only while the library is open.
    StorageStatusLabel* storageLabel() const { return m_storage; }
    bool showsStorage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildTemplates(const QList<QUuid>& ids);
    void showSection();
    void selectionChanged();
    void fitEmptyLabel();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QListWidget* m_list;
    QListWidgetItem* m_all;
    QListWidgetItem* m_unedited;
    QListWidgetItem* m_attention;
    int m_templatesStart = 0;
    QList<QUuid> m_templateIds;
    QList<QListWidgetItem*> m_templateItems;
    QListWidgetItem* m_emptyItem = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_storageInset;
    StorageStatusLabel* m_storage;
    // The list's selection is being set from the window's section; it writes nothing back.
    bool m_following = false;
};

} // namespace corvia
