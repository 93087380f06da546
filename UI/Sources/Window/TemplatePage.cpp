/*
 * Builds and maintains one template's page. The constructor stacks an unavailable placeholder with
 * a scroll area holding a centred column, adds a toolbar with the menu button, and ties refresh to
 * the store's library and readiness changes. refresh looks the template up; it shows the
 * placeholder, or the first time the template is found it creates the preview, summary, drop zone
 * and menu, and later just hands them the new template. arrange places the preview and summary in
 * the grid, side by side or stacked, and runs again on viewport resizes and window state changes.
 */
#include "TemplatePage.h"

#include "DropZone.h"
#include "OperationStatus.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "TemplateMenu.h"
#include "TemplatePreview.h"
#include "TemplateSummary.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"
#include "ToolbarSymbol.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvia {

using namespace InterfaceComponents;

TemplatePage::TemplatePage(PhotoStore& store, PhotoWindowBinding& window, const QUuid& templateId, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_templateId(templateId)
    , m_pages(new QStackedWidget(this))
    , m_scroll(new QScrollArea)
    , m_column(new QWidget)
    , m_top(new QGridLayout)
    , m_toolbar(new QToolBar(QStringLiteral("Template"), this))
    , m_menuButton(new QToolButton(m_toolbar))
{
    // Made in the body because makeUnavailable reads the page's palette and sets
    // m_unavailableTitle.
    m_unavailable = makeUnavailable();
    // The window background reaches behind the whole page.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    // A widget-resizable content follows the viewport's width. With the horizontal bar off, a
    // narrow viewport shrinks the column instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    // The column is at most maximumContentWidth wide (with its margins) and centred.
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    // Zero-stretch spacers beside the column's stretch of 1: below its maximum the column takes
    // all the width, above it the spacers share what is left.
    centring->addStretch(0);
    centring->addWidget(m_column, 1);
    centring->addStretch(0);
    m_column->setMaximumWidth(maximumContentWidth + 2 * margin);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(m_column);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(spacing);
    m_top->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_top);
    m_scroll->setWidget(content);

    m_pages->addWidget(m_unavailable);
    m_pages->addWidget(m_scroll);

    m_menuButton->setObjectName(QStringLiteral("corvia.template.menu"));
    m_menuButton->setText(QStringLiteral("Template"));
    m_menuButton->setToolTip(QStringLiteral("Template"));
    m_menuButton->setAccessibleName(QStringLiteral("Template"));
    m_menuButton->setIcon(TemplateSymbols::icon(QStringLiteral("ellipsis"), palette(), toolbarSymbolSize));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_toolbar->addWidget(m_menuButton);
    m_toolbar->setMovable(false);
    // It shows once the window has placed it, never loose over the page.
    m_toolbar->hide();
    // The arrangement follows the width the scroll area actually gives its content.
    m_scroll->viewport()->installEventFilter(this);

    m_status = new OperationStatus(store, this);

    // refresh is the page's only reaction to store changes. Later runs reuse the widgets the first
    // successful one made.
    connect(&store, &PhotoStore::libraryChanged, this, &TemplatePage::refresh);
    connect(&store, &PhotoStore::isReadyChanged, this, &TemplatePage::refresh);
    refresh();
}

QWidget* TemplatePage::makeUnavailable()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* symbol = new TemplateSymbolView(
        QStringLiteral("square.on.square"), unavailableSymbolSize, secondaryTextColor(palette()), page);
    symbol->setFixedSize(unavailableSymbolSize, unavailableSymbolSize);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_unavailableTitle = new QLabel(QStringLiteral("Template unavailable"), page);
    QFont title = textStyleFont(TextStyle::title2);
    title.setBold(true);
    m_unavailableTitle->setFont(title);
    m_unavailableTitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_unavailableTitle);
    column->addStretch(1);
    return page;
}

bool TemplatePage::isAvailable() const
{
    return m_pages->currentWidget() == m_scroll;
}

bool TemplatePage::isTargeted() const
{
    return m_dropZone && m_dropZone->isTargeted();
}

void TemplatePage::refresh()
{
    // The lookup is by id, so a renamed or edited template is picked up and a deleted one shows
    // the placeholder.
    const std::optional<PhotoTemplate> found = m_store ? m_store->photoTemplate(m_templateId) : std::nullopt;
    if (!found || !m_window) {
        m_pages->setCurrentWidget(m_unavailable);
        showToolbar(false);
        // The emptied object name keeps a search for the page's identifier from matching it while
        // nothing is shown.
        setObjectName(QString());
        setWindowTitle(QString());
        return;
    }
    // m_preview stands for all four children: they are created together the first time the
    // template is found and never recreated.
    if (!m_preview) {
        m_preview = new TemplatePreview(*m_store, *found, m_column);
        m_summary = new TemplateSummary(*m_store, *m_window, *found, m_column);
        m_dropZone = new DropZone(*m_store, *m_window, *found, m_column);
        // The casts rely on m_column's layout being the QVBoxLayout the constructor made. The drop
        // zone and a stretch go below the grid and push everything up.
        static_cast<QVBoxLayout*>(m_column->layout())->addWidget(m_dropZone);
        static_cast<QVBoxLayout*>(m_column->layout())->addStretch(1);
        m_menu = new TemplateMenu(*m_store, *m_window, *found, MenuPresentation::pullDown, m_menuButton);
        m_menuButton->setMenu(m_menu);
        // The apply button comes and goes with the selection, which changes the summary's width.
        connect(m_window, &PhotoWindowBinding::stateChanged, this, &TemplatePage::arrange);
    } else {
        m_preview->setTemplate(*found);
        m_summary->setTemplate(*found);
        m_dropZone->setTemplate(*found);
        m_menu->setTemplate(*found);
    }
    m_pages->setCurrentWidget(m_scroll);
    showToolbar(true);
    setObjectName(QStringLiteral("corvia.template.page"));
    setWindowTitle(found->name);
    arrange();
}

void TemplatePage::arrange()
{
    if (!m_preview)
        return;
    // The width the stack has inside the column's margins, never above the column's maximum.
    const int viewport = m_scroll->viewport()->width();
    // Example: a 700-wide viewport gives min(900, 700 − 48) = 652. Side by side then needs 300 +
    // 28 + the summary's ideal width, so it is chosen while that width is at most 324.
    const int available = std::max(0, std::min(maximumContentWidth, viewport - 2 * margin));
    const int sideBySide = sideBySidePreviewWidth + sideBySideSpacing + m_summary->idealWidth();
    m_arrangement = sideBySide <= available ? Arrangement::sideBySide : Arrangement::stacked;

    // Both are taken out and added again because the cells, alignments and stretches differ
    // between the two arrangements.
    m_top->removeWidget(m_preview);
    m_top->removeWidget(m_summary);
    if (m_arrangement == Arrangement::sideBySide) {
        // A fixed size keeps the preview exactly in the canvas's shape, with the height taken from
        // the preview's heightForWidth.
        m_preview->setFixedSize(sideBySidePreviewWidth, m_preview->heightForWidth(sideBySidePreviewWidth));
        m_top->setHorizontalSpacing(sideBySideSpacing);
        m_top->setVerticalSpacing(0);
        m_top->addWidget(m_preview, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        m_top->addWidget(m_summary, 0, 1, Qt::AlignTop);
        m_top->setColumnStretch(0, 0);
        m_top->setColumnStretch(1, 1);
    } else {
        // At least 1, so a collapsed viewport still gives a valid size. A 300-wide viewport gives
        // min(360, 252) = 252.
        const int width = std::max(1, std::min(stackedPreviewMaximumWidth, available));
        m_preview->setFixedSize(width, m_preview->heightForWidth(width));
        m_top->setHorizontalSpacing(0);
        m_top->setVerticalSpacing(stackedSpacing);
        m_top->addWidget(m_preview, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        m_top->addWidget(m_summary, 1, 0);
        m_top->setColumnStretch(0, 1);
        m_top->setColumnStretch(1, 0);
    } // Placed now, so that what follows this resize sees the new arrangement.
    m_column->layout()->activate();
}

void TemplatePage::showToolbar(bool shown)
{
    // While the toolbar is still the page's own child it stays hidden. Only after the window has
    // reparented it does the page show or hide it.
    if (m_toolbar->parentWidget() != this)
        m_toolbar->setVisible(shown);
}

bool TemplatePage::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's resizes count, since its width is what arrange reads.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvia
