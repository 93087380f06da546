#pragma once

#include "EmptyLibrary.h"
#include "LibraryContentKind.h"
#include "PhotoProject.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace corvia {

class EmptyStatePlaceholder;
class GridKeyboard;
class PhotoGrid;
class PhotoStore;
class PhotoWindowBinding;

// The body of the library page for the photo sections: the grid of the photos the page chose
// for its section and search, or the page that fits when there is nothing to show (see
// LibraryContentKind). It follows the store and the window's state; the page puts it in its
// scroll area and hands it the photos on every change.
class LibraryContent : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal defaultCardWidth = 160;

    static QString noPhotosTitle() { return QStringLiteral("No photos here"); }
    static QString noPhotosDescription() { return QStringLiteral("Every photo in your library has been edited."); }
    static QString unavailableTitle() { return QStringLiteral("Library Unavailable"); }
    static QString unavailableDescription()
    {
        return QStringLiteral("Your files have been kept. Try opening the library again, or contact us for help.");
    }
    static QString noResultsTitle(const QString& search);
    static QString noResultsDescription() { return QStringLiteral("Check the spelling or try a new search."); }

    // `samples` and the importing flag are only handed on to the empty-library page.
    LibraryContent(PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples,
        qreal cardWidth = defaultCardWidth, QWidget* parent = nullptr);

    void setProjects(const QList<PhotoProject>& projects);
    void setImporting(bool importing);

    LibraryContentKind kind() const { return m_kind; }
    // The widget shown now; null while nothing is shown.
    QWidget* shown() const;

    PhotoGrid* grid() const { return m_grid; }
    EmptyLibrary* emptyLibrary() const { return m_empty; }
    EmptyStatePlaceholder* noResults() const { return m_noResults; }
    EmptyStatePlaceholder* noPhotos() const { return m_noPhotos; }
    EmptyStatePlaceholder* unavailable() const { return m_unavailable; }
    QAbstractButton* retryButton() const { return m_retry; }

private:
    void refresh();
    QList<QWidget*> pages() const;

    PhotoStore& m_store;
    PhotoWindowBinding& m_window;
    QList<PhotoProject> m_projects;
    LibraryContentKind m_kind = LibraryContentKind::nothing;

    EmptyLibrary* m_empty;
    PhotoGrid* m_grid;
    EmptyStatePlaceholder* m_noResults;
    EmptyStatePlaceholder* m_noPhotos;
    EmptyStatePlaceholder* m_unavailable;
    QAbstractButton* m_retry;
};

} // namespace corvia
