/*
 * Stacks five pages in one vertical layout and shows at most one, chosen by libraryContentKind
 * from the store's readiness, Documents access and busy state, whether the library and the shown
 * list are empty, and the window's search. Every store signal listed, each window state change and
 * each new project list run refresh, so the visible page always follows the latest facts.
 */
#include "LibraryContent.h"

#include "ButtonStyles.h"
#include "EmptyStatePlaceholder.h"
#include "LibrarySymbols.h"
#include "PhotoGrid.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace corvia {

QString LibraryContent::noResultsTitle(const QString& search)
{
    // For a search of cat the title reads No Results for “cat”, in curly quotes.
    return QStringLiteral("No Results for \u201C%1\u201D").arg(search);
}

LibraryContent::LibraryContent(
    PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples, qreal cardWidth, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_window(window)
{
    setObjectName(QStringLiteral("corvia.library.content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_empty = new EmptyLibrary(store, window, std::move(samples), this);
    m_grid = new PhotoGrid(store, window, cardWidth, this);
    // Built with an empty search; refresh sets the real title whenever this page is chosen.
    m_noResults = new EmptyStatePlaceholder(drawnSymbol(QStringLiteral("magnifyingglass"), QStringLiteral("photo")),
        noResultsTitle({}), noResultsDescription(), {}, this);
    m_noResults->setObjectName(QStringLiteral("corvia.library.no-results"));
    m_noPhotos = new EmptyStatePlaceholder(drawnSymbol(QStringLiteral("checkmark.circle"), QStringLiteral("checkmark")),
        noPhotosTitle(), noPhotosDescription(), {}, this);
    m_noPhotos->setObjectName(QStringLiteral("corvia.library.no-photos"));
    // Created without a parent and handed to the unavailable page as its only action.
    auto* retry = new QPushButton(QStringLiteral("Try Again"));
    retry->setObjectName(QStringLiteral("corvia.library.retry"));
    InterfaceComponents::glassButton(retry, InterfaceComponents::ButtonPlacement::standalone);
    m_retry = retry;
    m_unavailable = new EmptyStatePlaceholder(
        drawnSymbol(QStringLiteral("photo.badge.exclamationmark"), QStringLiteral("exclamationmark.triangle")),
        unavailableTitle(), unavailableDescription(), { retry }, this);
    m_unavailable->setObjectName(QStringLiteral("corvia.library.unavailable"));

    // All pages start hidden so none shows before the first refresh picks one.
    for (QWidget* child : pages()) {
        child->hide();
        layout->addWidget(child);
    }
    layout->addStretch(1);

    // Opens the library again without waiting: the store's busy state takes the page away.
    connect(retry, &QAbstractButton::clicked, &store, [&store] { store.load(); });

    // Each of these four store changes can alter the facts the page kind is chosen from.
    for (auto signal : { &PhotoStore::isReadyChanged, &PhotoStore::libraryChanged, &PhotoStore::documentsAccessChanged,
             &PhotoStore::isBusyChanged })
        connect(&store, signal, this, &LibraryContent::refresh);
    connect(&window, &PhotoWindowBinding::stateChanged, this, &LibraryContent::refresh);
    // Picks the first page from the state at construction.
    refresh();
}

void LibraryContent::setProjects(const QList<PhotoProject>& projects)
{
    // This is the list the grid shows, after any search; its emptiness is a fact separate from the
    // library's own emptiness.
    m_projects = projects;
    m_grid->setProjects(projects);
    refresh();
}

void LibraryContent::setImporting(bool importing)
{
    // Only the empty-library page shows an import in progress.
    m_empty->setImporting(importing);
}

QList<QWidget*> LibraryContent::pages() const
{
    // The same order the constructor adds them to the layout.
    return { m_empty, m_grid, m_noResults, m_noPhotos, m_unavailable };
}

QWidget* LibraryContent::shown() const
{
    switch (m_kind) {
    case LibraryContentKind::emptyLibrary:
        return m_empty;
    case LibraryContentKind::grid:
        return m_grid;
    case LibraryContentKind::noSearchResults:
        return m_noResults;
    case LibraryContentKind::noPhotosHere:
        return m_noPhotos;
    case LibraryContentKind::libraryUnavailable:
        return m_unavailable;
    // No page is chosen; refresh then hides all five.
    case LibraryContentKind::nothing:
        break;
    }
    return nullptr;
}

void LibraryContent::refresh()
{
    const QString search = m_window.state().search;
    // Passing both emptiness flags lets the choice tell an empty library from a search or filter
    // that matches nothing.
    m_kind = libraryContentKind(LibraryContentFacts { m_store.isReady(), m_store.library().projects.isEmpty(),
        m_projects.isEmpty(), search, m_store.documentsAccess(), m_store.isBusy() });
    if (m_kind == LibraryContentKind::noSearchResults)
        m_noResults->setTitle(noResultsTitle(trimmedSearch(search)));
    QWidget* visible = shown();
    // Exactly the chosen page is visible; a null choice hides every page.
    for (QWidget* child : pages())
        child->setVisible(child == visible);
}

} // namespace corvia
