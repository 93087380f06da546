/*
 * Builds the sidebar as one QListWidget whose rows are told apart by the kind stored under
 * kindRole. The rows are two headers, three fixed section items kept as members, and, from index
 * m_templatesStart on, either one item per template carrying a TemplateRow widget or a single item
 * holding the empty-templates label. A private delegate paints the headers, the section rows and
 * the selection plate. refresh recomputes counts and visibility from the store, then showSection
 * mirrors the window's section into the selection. selectionChanged goes the other way, and
 * m_following keeps the two from feeding each other.
 */
#include "LibrarySidebar.h"

#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "StorageStatusLabel.h"
#include "TemplateRow.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

namespace {

using RowKind = LibrarySidebar::RowKind;

RowKind kindOf(const QModelIndex& index)
{
    return static_cast<RowKind>(index.data(LibrarySidebar::kindRole).toInt());
}

// Draws the headers, the fixed sections with their symbol, title and count badge, and the
// rounded selection behind every selected row; template rows draw themselves over it.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        // Headers and the empty line are not enabled items, but read as plain text.
        QPalette palette = option.palette;
        palette.setCurrentColorGroup(QPalette::Active);
        // The plate is drawn before any text, so a section row's title and badge, and a template
        // row's widget, sit on top of it.
        if (option.state.testFlag(QStyle::State_Selected)) {
            QColor selection = palette.color(QPalette::WindowText);
            selection.setAlphaF(LibrarySidebar::selectionOpacity);
            painter->setPen(Qt::NoPen);
            painter->setBrush(selection);
            painter->drawRoundedRect(
                QRectF(row), LibrarySidebar::selectionCornerRadius, LibrarySidebar::selectionCornerRadius);
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        switch (kindOf(index)) {
        case RowKind::header: {
            QFont font = textStyleFont(TextStyle::subheadline);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(secondaryTextColor(palette));
            // Headers are bottom-aligned with 2 px kept below, so the title sits just above the
            // row's bottom edge rather than centred.
            painter->drawText(row.adjusted(LibrarySidebar::rowInset, 0, -LibrarySidebar::rowInset, -2),
                Qt::AlignLeft | Qt::AlignBottom, title);
            break;
        }
        case RowKind::section: {
            const int side = LibrarySidebar::symbolSize;
            // The symbol is a 16 px square starting 8 px in from the row's left and centred
            // vertically with a half-pixel nudge; the title then starts at 8 + 16 + 8 = 32 px.
            const QRectF symbol(row.left() + LibrarySidebar::rowInset, row.center().y() - side / 2.0 + 0.5, side, side);
            TemplateSymbols::paint(*painter, symbol, index.data(LibrarySidebar::symbolRole).toString(),
                tintColor(palette), palette.color(QPalette::Window));
            QRect text = row.adjusted(
                LibrarySidebar::rowInset + side + LibrarySidebar::symbolGap, 0, -LibrarySidebar::rowInset, 0);
            const int count = index.data(LibrarySidebar::countRole).toInt();
            // A count of 0 has no badge.
            if (count > 0) {
                const QString badge = QString::number(count);
                painter->setFont(textStyleFont(TextStyle::subheadline));
                // The pill is at least as wide as it is tall. With a text advance of 3 px, 3 + 12
                // = 15 gives way to 16, which makes a circle, while a wider number such as 128
                // stretches the pill past 16.
                const int width = std::max(LibrarySidebar::badgeHeight,
                    painter->fontMetrics().horizontalAdvance(badge) + 2 * LibrarySidebar::badgePadding);
                const QRectF pill(text.right() - width + 1, row.center().y() - LibrarySidebar::badgeHeight / 2.0 + 0.5,
                    width, LibrarySidebar::badgeHeight);
                QColor fill = palette.color(QPalette::WindowText);
                fill.setAlphaF(0.08);
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
                painter->setPen(secondaryTextColor(palette));
                painter->drawText(pill, Qt::AlignCenter, badge);
                // The title's right edge stops 8 px before the pill, so the elided title never
                // runs under the badge.
                text.setRight(int(pill.left()) - LibrarySidebar::symbolGap);
            }
            painter->setFont(option.font);
            painter->setPen(palette.color(QPalette::WindowText));
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(title, Qt::ElideRight, text.width()));
            break;
        }
        // Nothing more is painted for these kinds; their item widgets draw the content.
        case RowKind::templateRow:
        case RowKind::emptyTemplates:
            break;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // fitEmptyLabel sets a size hint on the empty-templates row, which wins here. Rows without
        // one get 26 px as a header and 28 px otherwise.
        const QSize given = index.data(Qt::SizeHintRole).toSize();
        if (given.isValid())
            return given;
        const int height = kindOf(index) == RowKind::header ? LibrarySidebar::headerHeight : LibrarySidebar::rowHeight;
        return QSize(option.rect.width(), height);
    }
};

QListWidgetItem* headerItem(const QString& title)
{
    auto* item = new QListWidgetItem(title);
    item->setData(LibrarySidebar::kindRole, int(RowKind::header));
    // No flags: a header is neither enabled nor selectable, so it can never become the selection
    // that selectionChanged reads.
    item->setFlags(Qt::NoItemFlags);
    return item;
}

QListWidgetItem* sectionItem(const LibrarySection& section, const QString& title, const QString& symbol)
{
    auto* item = new QListWidgetItem(title);
    item->setData(LibrarySidebar::kindRole, int(RowKind::section));
    item->setData(LibrarySidebar::symbolRole, symbol);
    item->setData(LibrarySidebar::countRole, 0);
    item->setData(Qt::AccessibleTextRole, title);
    item->setData(LibrarySidebar::identifierRole, section.identifier());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// m_storage is parented to m_storageInset in the initializer list. This relies on the header
// declaring m_storageInset first, so it is built first.
LibrarySidebar::LibrarySidebar(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_list(new QListWidget(this))
    , m_storageInset(new QWidget(this))
    , m_storage(new StorageStatusLabel(store.storageStatus(), m_storageInset))
{
    setObjectName(QStringLiteral("corvia.sidebar"));
    setWindowTitle(QStringLiteral("Corvia"));
    setMinimumWidth(minimumWidth);
    m_list->setObjectName(QStringLiteral("corvia.sidebar.list"));
    m_list->setAccessibleName(QStringLiteral("Corvia"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));

    m_list->addItem(headerItem(QStringLiteral("Library")));
    m_all = sectionItem(LibrarySection::all(), QStringLiteral("All Photos"), QStringLiteral("photo.on.rectangle"));
    m_unedited = sectionItem(LibrarySection::unedited(), QStringLiteral("Unedited"), QStringLiteral("circle.dashed"));
    m_attention = sectionItem(
        LibrarySection::attention(), QStringLiteral("Needs Attention"), QStringLiteral("exclamationmark.triangle"));
    for (QListWidgetItem* item : { m_all, m_unedited, m_attention })
        m_list->addItem(item);
    m_list->addItem(headerItem(QStringLiteral("Templates")));
    // Index of the first template row. The first header, the three sections and the second header
    // fill indices 0 to 4, so this is 5, and rebuildTemplates removes only rows from here on.
    m_templatesStart = m_list->count();

    auto* inset = new QVBoxLayout(m_storageInset);
    inset->setContentsMargins(storageInset, storageInset, storageInset, storageInset);
    inset->addWidget(m_storage);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(rowInset, rowInset, rowInset, 0);
    column->setSpacing(0);
    column->addWidget(m_list, 1);
    column->addWidget(m_storageInset);

    connect(&store, &PhotoStore::libraryChanged, this, &LibrarySidebar::refresh);
    connect(&store, &PhotoStore::needsAttentionChanged, this, &LibrarySidebar::refresh);
    connect(&store, &PhotoStore::isReadyChanged, this, &LibrarySidebar::refresh);
    connect(&store, &PhotoStore::storageStatusChanged, this, &LibrarySidebar::refresh);
    // A window state change only moves the selection; counts and rows change only on the store's
    // signals.
    connect(&window, &PhotoWindowBinding::stateChanged, this, &LibrarySidebar::showSection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &LibrarySidebar::selectionChanged);
    // A click on the picked row selects nothing new, yet it asks for the row's page.
    const auto pickedAgain = [this](QListWidgetItem* item) {
        if (item->isSelected())
            selectionChanged();
    };
    connect(m_list, &QListWidget::itemClicked, this, pickedAgain);
    connect(m_list, &QListWidget::itemActivated, this, pickedAgain);
    // Fills the counts, builds the empty line or the template rows, and selects the window's
    // section for the initial state.
    refresh();
}

QListWidgetItem* LibrarySidebar::item(const LibrarySection& section) const
{
    QListWidgetItem* found = nullptr;
    // A template section is found by its id's position in m_templateIds, which indexes
    // m_templateItems in the same order.
    if (const std::optional<QUuid> id = section.templateId()) {
        const qsizetype index = m_templateIds.indexOf(*id);
        found = index < 0 ? nullptr : m_templateItems.value(index);
    } else if (section == LibrarySection::all()) {
        found = m_all;
    } else if (section == LibrarySection::unedited()) {
        found = m_unedited;
    } else {
        // Any section that is neither a template, all nor unedited maps to the attention row.
        found = m_attention;
    }
    // The attention row stays in the list while hidden, so visibility is checked here to report it
    // as absent.
    return found && !found->isHidden() ? found : nullptr;
}

TemplateRow* LibrarySidebar::templateRow(const QUuid& id) const
{
    const qsizetype index = m_templateIds.indexOf(id);
    if (index < 0)
        return nullptr;
    return qobject_cast<TemplateRow*>(m_list->itemWidget(m_templateItems.at(index)));
}

bool LibrarySidebar::showsStorage() const
{
    return !m_storageInset->isHidden();
}

void LibrarySidebar::refresh()
{
    if (!m_store)
        return;
    const PhotoStore& store = *m_store;
    const PhotoLibrary& library = store.library();

    // Unedited is counted over all photos each time, using each photo's own isUnedited.
    const auto unedited = std::count_if(
        library.projects.begin(), library.projects.end(), [](const PhotoProject& photo) { return photo.isUnedited(); });
    m_all->setData(countRole, int(library.projects.size()));
    m_unedited->setData(countRole, int(unedited));
    // Counted as the store holds it, not checked against the library.
    m_attention->setData(countRole, int(store.needsAttention().size()));
    // With an empty list the row hides; item then returns null for the attention section, so
    // showSection clears the selection.
    m_attention->setHidden(store.needsAttention().isEmpty());

    QList<QUuid> ids;
    for (const PhotoTemplate& photoTemplate : library.templates)
        ids << photoTemplate.id;
    // Rebuilt only when the ordered ids differ, so a reorder rebuilds and a rename does not. It is
    // also rebuilt on the first refresh, when both id lists are empty but the empty line does not
    // exist yet.
    if (ids != m_templateIds || (ids.isEmpty() && !m_emptyItem))
        rebuildTemplates(ids);
    const std::optional<QUuid>& forNewPhotos = library.settings.newPhotoTemplate;
    for (const PhotoTemplate& photoTemplate : library.templates)
        if (TemplateRow* row = templateRow(photoTemplate.id)) {
            row->setTemplate(photoTemplate);
            // At most one row is marked; with no new-photo template, the empty optional compares
            // unequal to every id.
            row->setMarked(forNewPhotos == photoTemplate.id);
        }

    m_storage->setStatus(store.storageStatus());
    m_storageInset->setVisible(store.isReady());
    // Called last, so a rebuilt template list or a newly hidden attention row gets the window's
    // section selected again.
    showSection();
}

void LibrarySidebar::rebuildTemplates(const QList<QUuid>& ids)
{
    // m_following stays set while rows are taken out, so selection changes caused by their removal
    // write nothing back. The previous value is restored rather than cleared, in case a caller had
    // already set it.
    const bool wasFollowing = m_following;
    m_following = true;
    while (m_list->count() > m_templatesStart)
        delete m_list->takeItem(m_list->count() - 1);
    m_templateItems.clear();
    m_emptyItem = nullptr;
    m_emptyLabel = nullptr;
    // m_templateIds and m_templateItems stay parallel: item i is the row for id i. item,
    // templateRow and selectionChanged all rely on this.
    m_templateIds = ids;

    if (ids.isEmpty()) {
        m_emptyItem = new QListWidgetItem;
        m_emptyItem->setData(kindRole, int(RowKind::emptyTemplates));
        m_emptyItem->setFlags(Qt::NoItemFlags);
        m_list->addItem(m_emptyItem);
        m_emptyLabel = new QLabel(QStringLiteral("Save a look to make a template."));
        m_emptyLabel->setObjectName(QStringLiteral("corvia.sidebar.templates.empty"));
        m_emptyLabel->setFont(textStyleFont(TextStyle::callout));
        m_emptyLabel->setWordWrap(true);
        m_emptyLabel->setContentsMargins(rowInset, 2, rowInset, 2);
        // Clicks on the line fall through to the list, where it is not selectable.
        m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = m_emptyLabel->palette();
        QColor text = palette.color(QPalette::WindowText);
        text.setAlphaF(emptyTextOpacity);
        palette.setColor(QPalette::WindowText, text);
        m_emptyLabel->setPalette(palette);
        m_list->setItemWidget(m_emptyItem, m_emptyLabel);
        fitEmptyLabel();
    } else {
        for (const QUuid& id : ids) {
            const std::optional<PhotoTemplate> photoTemplate = m_store->photoTemplate(id);
            auto* item = new QListWidgetItem;
            item->setData(kindRole, int(RowKind::templateRow));
            item->setData(Qt::AccessibleTextRole, photoTemplate->name);
            item->setData(identifierRole, LibrarySection::templatePage(id).identifier());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_list->addItem(item);
            m_list->setItemWidget(item, new TemplateRow(*m_store, *m_window, *photoTemplate));
            m_templateItems << item;
        }
    }
    m_following = wasFollowing;
}

void LibrarySidebar::showSection()
{
    if (!m_window)
        return;
    const bool wasFollowing = m_following;
    m_following = true;
    // Null when the section's row is hidden or its template has no row.
    QListWidgetItem* shown = item(m_window->state().section);
    if (!shown) {
        m_list->clearSelection();
    } else if (!shown->isSelected()) {
        m_list->setCurrentItem(shown);
        shown->setSelected(true);
    }
    m_following = wasFollowing;
}

void LibrarySidebar::selectionChanged()
{
    // Ignores changes made while following the window, so reflecting the section never rewrites
    // it.
    if (m_following || !m_window)
        return;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // A cleared selection keeps the window's section.
    if (selected.isEmpty())
        return;
    QListWidgetItem* picked = selected.first();
    std::optional<LibrarySection> section;
    if (picked == m_all)
        section = LibrarySection::all();
    else if (picked == m_unedited)
        section = LibrarySection::unedited();
    else if (picked == m_attention)
        section = LibrarySection::attention();
    else if (const qsizetype index = m_templateItems.indexOf(picked); index >= 0)
        section = LibrarySection::templatePage(m_templateIds.at(index));
    if (section)
        m_window->update([&section](PhotoWindowState& state) {
            state.section = *section;
            state.path.clear();
        });
}

void LibrarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The empty line's row height depends on the list's width, so it is measured again on each
    // resize.
    fitEmptyLabel();
}

void LibrarySidebar::fitEmptyLabel()
{
    if (!m_emptyItem || !m_emptyLabel)
        return;
    // The line wraps at the list's width, never cut off: its row is as tall as the wrapped text.
    const int width = std::max(1, m_list->viewport()->width());
    // For example, a viewport 164 px wide gives the row a 164 px wide size hint and the height the
    // label needs to wrap in 164 px. The max keeps a zero-width viewport from asking for a height
    // at width 0.
    m_emptyItem->setSizeHint(QSize(width, m_emptyLabel->heightForWidth(width)));
}

} // namespace corvia
