/*
 * Builds the library grid page and keeps it in step with the store and the window state. The
 * constructor stacks the key responder, a scroll area holding the padded content and hint, a
 * hidden announcer, the drop highlight, the operation status and the toolbar, then connects store
 * and window signals. refresh() relists the projects for the window's section and search, hands
 * them to the content and the transfer, and rebuilds the title, hint and key commands; the event
 * filter rebuilds the commands when the padded width changes. Drag events toggle the highlight,
 * and a drop is copied by received() and handed to importReceived.
 */
#include "LibraryGridPage.h"

#include "DropHighlight.h"
#include "GridTransfer.h"
#include "ImportReceived.h"
#include "LibraryContent.h"
#include "OperationStatus.h"
#include "PhotoGrid.h"
#include "PhotoPasteboard.h"
#include "PhotoReference.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "RegularLibraryToolbar.h"
#include "SectionQuery.h"
#include "TemplateDrop.h"
#include "TextStyle.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace corvia {

LibraryGridPage::LibraryGridPage(
    PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_window(window)
{
    setObjectName(QStringLiteral("corvia.library"));
    // Accepting drops on the page itself is what sends file drags anywhere over it to the drag
    // handlers below.
    setAcceptDrops(true);

    // Behind everything: the grid's key responder, which takes no mouse events.
    m_keyboard = new GridKeyboard(this);
    m_responder = std::make_unique<GridResponder>(*m_keyboard, this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("corvia.library.scroll"));
    // The column follows the viewport's width; with the horizontal bar off, the grid gets the
    // window's width and wraps into columns instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid's responder takes the keys; the scroll area as a Tab stop of its own would only
    // be a nameless pause between the sidebar and the photos.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport paints the window colour itself, so the space under a short column matches the
    // page.
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->viewport()->setBackgroundRole(QPalette::Window);

    auto* column = new QWidget;
    column->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_padded = new QWidget(column);
    auto* padded = new QVBoxLayout(m_padded);
    // eventFilter subtracts these margins twice to get the grid's width.
    padded->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    m_content = new LibraryContent(store, window, std::move(samples), LibraryContent::defaultCardWidth, m_padded);
    padded->addWidget(m_content);
    layout->addWidget(m_padded);
    // The filter sees this widget's resizes, which is how m_gridWidth and the column count learn
    // the width the content gets.
    m_padded->installEventFilter(this);

    m_hint = new QLabel(column);
    m_hint->setObjectName(QStringLiteral("corvia.library.hint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hint->setMaximumWidth(hintMaximumWidth);
    m_hint->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    m_hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred between stretches rather than by alignment, so that the wrapped lines get the
    // height they need.
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch();
    hintRow->addWidget(m_hint);
    hintRow->addStretch();
    layout->addSpacing(hintSpacing);
    layout->addLayout(hintRow);
    layout->addSpacing(hintSpacing);
    // The final stretch keeps the grid and the hint at the top when they are shorter than the
    // viewport.
    layout->addStretch();
    m_scroll->setWidget(column);

    // Announcements go out through a label nobody sees.
    m_announcer = new QLabel(this);
    m_announcer->setObjectName(QStringLiteral("corvia.library.announcement"));
    m_announcer->hide();

    m_highlight = new InterfaceComponents::DropHighlight(dropTitle(), highlightCornerRadius, this);
    m_status = new OperationStatus(store, this);

    m_toolbar = new RegularLibraryToolbar(store, window, this);
    // Hidden because the window root places it; the page only owns it.
    m_toolbar->hide();

    m_transfer = new GridTransfer(store, window, this);
    PhotoGrid* grid = m_content->grid();
    grid->setKeyboard(m_keyboard);
    // The grid is looked up when a drag starts, and the transfer gets the card's id with it.
    grid->setDragHandler([this](const QUuid& card) { m_transfer->start(card, m_content->grid()); });

    connect(&window, &PhotoWindowBinding::stateChanged, this, &LibraryGridPage::windowChanged);
    // Changes that can alter the listing, the count or the hint run a full refresh; the second
    // group only re-evaluates the highlight.
    for (auto signal : { &PhotoStore::libraryChanged, &PhotoStore::needsAttentionChanged, &PhotoStore::isReadyChanged })
        connect(&store, signal, this, &LibraryGridPage::refresh);
    for (auto signal : { &PhotoStore::isBusyChanged, &PhotoStore::documentsAccessChanged, &PhotoStore::isReadyChanged })
        connect(&store, signal, this, &LibraryGridPage::refreshHighlight);
    // Fills the page once for the state at construction; later updates arrive only through the
    // signals above.
    refresh();
}

LibraryGridPage::~LibraryGridPage()
{
    // The window root may have moved the toolbar into its window; it goes with the page.
    delete m_toolbar;
}

int LibraryGridPage::columnsFor(qreal gridWidth)
{
    // NaN, infinite, zero and negative widths give one column, so a page not yet laid out still
    // moves one card at a time.
    if (!std::isfinite(gridWidth) || gridWidth <= 0)
        return 1;
    // n cards fit when n*176 - 16 <= width, that is n <= (width + 16) / 176; a width of 512 gives
    // 528 / 176 = 3 columns, and 500 gives 2.93, floored to 2.
    return std::max(1, static_cast<int>(std::floor((gridWidth + columnSpacing) / columnStep)));
}

QString LibraryGridPage::title(const LibrarySection& section)
{
    if (std::holds_alternative<LibrarySection::Unedited>(section.value))
        return QStringLiteral("Unedited");
    if (std::holds_alternative<LibrarySection::Attention>(section.value))
        return QStringLiteral("Needs Attention");
    // Anything but Unedited and Attention, a template's page included, is titled All Photos.
    return QStringLiteral("All Photos");
}

std::optional<QString> LibraryGridPage::subtitle(std::optional<qsizetype> count)
{
    if (!count)
        return std::nullopt;
    // Only exactly one is singular; zero gives "0 photos".
    if (*count == 1)
        return QStringLiteral("1 photo");
    return QStringLiteral("%1 photos").arg(*count);
}

QString LibraryGridPage::hintText(bool hasTemplates)
{
    return hasTemplates
        ? QStringLiteral("Drop photos here to add them, or on a template in the sidebar to give them its look.")
        : QStringLiteral("Drop photos here to add them.");
}

QString LibraryGridPage::announcement(const QStringList& names)
{
    // An empty list gives "0 photos selected"; two or more names give only their count.
    if (names.size() == 1)
        return names.first();
    return QStringLiteral("%1 photos selected").arg(names.size());
}

QList<ReceivedPhotos> LibraryGridPage::received(const QMimeData& data)
{
    QList<ReceivedPhotos> groups;
    try {
        for (const QString& path : photoFileUrls(data))
            groups.append(QFileInfo(path).isDir() ? ReceivedPhotos::fromFolder(path) : ReceivedPhotos::fromImage(path));
    } catch (...) {
        // The drop fails as a whole: the groups copied so far are not left behind.
        for (const ReceivedPhotos& group : groups)
            ReceivedPhotos::Inbox::discard(group.files);
        // Rethrown after the cleanup, so dropEvent reports the message.
        throw;
    }
    return groups;
}

void LibraryGridPage::setImporting(bool importing)
{
    // The flag goes to the three parts that show or gate importing; the page keeps no copy.
    m_content->setImporting(importing);
    m_status->setImporting(importing);
    m_toolbar->setImporting(importing);
}

GridResponderView* LibraryGridPage::responder() const
{
    return m_responder->view();
}

bool LibraryGridPage::showsDropHighlight() const
{
    // Both must hold: a photo-file drag is over the page and the store can take photos now.
    return m_dropTargeted && m_store.canAddPhotos();
}

GridCommands LibraryGridPage::commands(const QList<QUuid>& order)
{
    GridCommands commands;
    commands.open = [this] {
        const QSet<QUuid>& selection = m_window.state().selection;
        // None or several selected photos open nothing.
        if (selection.size() != 1)
            return;
        const QUuid id = *selection.begin();
        m_window.update([&id](PhotoWindowState& state) { state.open(id); });
    };
    commands.remove = [this] {
        if (m_window.state().selection.isEmpty())
            return;
        // Copies the selection into state.deleting; nothing is removed here.
        m_window.update([](PhotoWindowState& state) { state.deleting = state.selection; });
    };
    commands.clear = [this] { m_window.update([](PhotoWindowState& state) { state.selection.clear(); }); };
    // `order` is captured by value, which is why refresh and every resize rebuild the commands: an
    // older copy would move over the previous listing.
    commands.move = [this, order](int offset, bool extend) {
        m_window.update([&](PhotoWindowState& state) {
            if (extend)
                state.extend(offset, order);
            else
                state.move(offset, order);
        });
        // Announces after the state update, so the names are those of the new selection.
        selectedByKeys();
    };
    // A plain number fixed when the commands are built; the event filter rebuilds them so they see
    // the current column count.
    commands.columns = columns();
    commands.selectAll = [this, order] {
        m_window.update([&order](PhotoWindowState& state) { state.selectAll(order); });
        selectedByKeys();
    };
    commands.copy = [this] {
        // Runs on by itself; the store reports a failure.
        m_store.copyPhotos(m_window.state().selection);
    };
    commands.paste = [this] { pastePhotos(m_store, m_window); };
    // Select all is offered only while the listing has photos.
    commands.canSelectAll = [order] { return !order.isEmpty(); };
    commands.canCopy = [this] { return !m_window.state().selection.isEmpty(); };
    // The clipboard is not asked while photos cannot be added anyway.
    commands.canPaste = [this] { return m_store.canAddPhotos() && PhotoPasteboard::holdsPhotos(); };
    return commands;
}

void LibraryGridPage::windowChanged()
{
    // The selection and the rest of the state change nothing the page itself shows: the cards,
    // the toolbar and the commands (which read the state when they run) follow on their own.
    const PhotoWindowState& state = m_window.state();
    // Comparing against what is shown keeps selection changes from relisting the photos.
    if (state.section != m_shownSection || state.search != m_shownSearch)
        refresh();
}

void LibraryGridPage::refresh()
{
    const PhotoWindowState& state = m_window.state();
    // Recorded before listing, so windowChanged compares against the section and search now shown.
    m_shownSection = state.section;
    m_shownSearch = state.search;
    m_projects = projectsIn(m_store, state.section, state.search);
    m_order.clear();
    m_order.reserve(m_projects.size());
    for (const PhotoProject& photo : m_projects)
        m_order.append(photo.id);
    m_content->setProjects(m_projects);
    m_transfer->setProjects(m_projects);

    // The hint shows only under a non-empty grid.
    m_hint->setVisible(!m_projects.isEmpty());
    m_hint->setText(hintText(!m_store.library().templates.isEmpty()));

    QString windowTitle = title(state.section);
    // The count joins the title only once the store is ready; three Unedited photos give "Unedited
    // — 3 photos", while before readiness the title is the section alone.
    if (const std::optional<QString> count
        = subtitle(m_store.isReady() ? std::optional<qsizetype>(m_projects.size()) : std::nullopt))
        windowTitle += QStringLiteral(" — ") + *count;
    setWindowTitle(windowTitle);

    // The commands are rebuilt over the new order.
    m_responder->update(commands(m_order));
    refreshHighlight();
}

void LibraryGridPage::refreshHighlight()
{
    m_highlight->setShown(showsDropHighlight());
}

void LibraryGridPage::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    refreshHighlight();
}

void LibraryGridPage::selectedByKeys()
{
    QStringList names;
    // Ids the library no longer knows are skipped, so the announced count can be below the
    // selection's size.
    for (const QUuid& id : m_window.state().selection)
        if (const PhotoProject* photo = m_store.library().project(id))
            names << photo->name;
    m_lastAnnouncement = announcement(names);
    m_announcer->setText(m_lastAnnouncement);
    m_announcer->setAccessibleName(m_lastAnnouncement);
    // An Alert event on the hidden label lets screen readers speak its new name.
    QAccessibleEvent alert(m_announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void LibraryGridPage::clickBesideCards()
{
    m_window.update([](PhotoWindowState& state) { state.selection.clear(); });
    // Focus goes to the responder only when it is visible, so keys act on the grid after a click
    // in the blank area.
    if (GridResponderView* view = responder(); view && view->isVisible())
        view->setFocus(Qt::MouseFocusReason);
}

bool LibraryGridPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_padded && event->type() == QEvent::Resize) {
        // A padded widget 552 wide gives a grid 512 wide, which is 3 columns.
        m_gridWidth = m_padded->width() - 2 * contentPadding;
        m_responder->update(commands(m_order));
    }
    // The event is never consumed; the padded widget still resizes as usual.
    return QWidget::eventFilter(watched, event);
}

void LibraryGridPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll area and the responder both fill the page, and the highlight is inset by
    // highlightInset on each side; raising the highlight and then the status leaves the status
    // capsule on top.
    m_scroll->setGeometry(rect());
    if (GridResponderView* view = responder())
        view->setGeometry(rect());
    m_highlight->setGeometry(rect().adjusted(highlightInset, highlightInset, -highlightInset, -highlightInset));
    m_highlight->raise();
    m_status->raise();
}

void LibraryGridPage::mousePressEvent(QMouseEvent* event)
{
    // Presses a card or a button did not take arrive here: a click beside the cards.
    if (event->button() == Qt::LeftButton) {
        clickBesideCards();
        // Accepted so the press goes no further up the parents.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LibraryGridPage::dragEnterEvent(QDragEnterEvent* event)
{
    // The library's own photos dragged back onto the grid are no new photos; and asking for
    // their files would render them while the pointer moves.
    const QMimeData* data = event->mimeData();
    if (!data || data->hasFormat(PhotoReference::mimeType()) || photoFileUrls(*data).isEmpty()) {
        // Refused drags bring no highlight and, in Qt, no move or drop events.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void LibraryGridPage::dragMoveEvent(QDragMoveEvent* event)
{
    // Enter has already refused drags that should not land, so every move is accepted.
    event->acceptProposedAction();
}

void LibraryGridPage::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Clears the highlight when the pointer leaves without dropping.
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void LibraryGridPage::dropEvent(QDropEvent* event)
{
    // The highlight goes off first, whatever the outcome.
    setDropTargeted(false);
    const QMimeData* data = event->mimeData();
    // Unlike enter, there is no file-URL check here: received() then yields no groups and
    // importReceived decides.
    if (!data || data->hasFormat(PhotoReference::mimeType())) {
        event->ignore();
        return;
    }
    QList<ReceivedPhotos> groups;
    try {
        groups = received(*data);
    } catch (const std::exception& error) {
        m_store.setErrorMessage(QString::fromUtf8(error.what()));
        event->ignore();
        return;
    }
    if (importReceived(groups, m_store, m_window)) {
        event->acceptProposedAction();
    } else {
        // IgnoreAction tells the source that nothing was copied or moved.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

} // namespace corvia
