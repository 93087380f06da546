#include "LibraryInspector.h"

#include "BatchInspector.h"
#include "EmptyStatePlaceholder.h"
#include "LibrarySymbols.h"
#include "PhotoDetails.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvia {

LibraryInspector::LibraryInspector(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
{
    setObjectName(QStringLiteral("corvia.inspector"));
    setAccessibleName(QStringLiteral("Inspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&store, &PhotoStore::libraryChanged, this, &LibraryInspector::redraw);
    connect(&window, &PhotoWindowBinding::stateChanged, this, &LibraryInspector::redraw);
    redraw();
}

LibraryInspector::Content LibraryInspector::content() const
{
    if (m_details)
        return Content::details;
    if (m_batch)
        return Content::batch;
    return Content::placeholder;
}

void LibraryInspector::redraw()
{
    if (!m_store || !m_window)
        return;
    // The selection, not the targets: no photo is open while this inspector shows.
    const QList<PhotoProject> photos = m_store->projects(m_window->state().selection);
    if (photos.isEmpty()) {
        const QString description = m_store->library().projects.isEmpty() ? QString() : placeholderDescription();
        if (m_placeholder) {
            m_placeholder->setDescription(description);
            return;
        }
        auto* placeholder = new EmptyStatePlaceholder(
            drawnSymbol(placeholderSymbol(), QStringLiteral("photo")), placeholderTitle(), description);
        placeholder->setObjectName(QStringLiteral("corvia.inspector.placeholder"));
        // A wrapping label centred in a column asks for a narrow width of its own, and the
        // column reserves the height the label needs at the column's width: in a column as
        // narrow as the inspector the two disagree and the text is cut. Two words of title
        // never need to wrap here, and an expanding description is measured at the width it
        // gets.
        placeholder->titleLabel()->setWordWrap(false);
        placeholder->descriptionLabel()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        present(placeholder);
        m_placeholder = placeholder;
        return;
    }
    if (photos.size() == 1) {
        // Another photo gets details of its own, so a sheet left open never saves the wrong one.
        if (m_details && m_details->project().id == photos.front().id) {
            m_details->setProject(photos.front());
            return;
        }
        auto* details = new PhotoDetails(*m_store, *m_window, photos.front());
        present(details);
        m_details = details;
        return;
    }
    if (m_batch) {
        m_batch->setProjects(photos);
        return;
    }
    auto* batch = new BatchInspector(*m_store, photos);
    present(batch);
    m_batch = batch;
}

void LibraryInspector::present(QWidget* content)
{
    // The save-template sheet is a window of its own and goes with its details, saving nothing.
    if (m_details)
        m_details->setNaming(false);
    // Deleted later: the redraw may come from a click inside the view being replaced.
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_placeholder = nullptr;
    m_details = nullptr;
    m_batch = nullptr;
    m_shown = content;
    layout()->addWidget(content);
}

} // namespace corvia
