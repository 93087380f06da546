/*
 * Builds the window that edits one photo: a stacked widget whose editor page holds a toolbar row
 * above a settling split of editor and inspector, and whose other page is the "Photo unavailable"
 * placeholder. Every library change and every window-state change runs refresh, which compares the
 * last path entry and whether the store still holds that photo against what it last built. It
 * rebuilds the editor only when that photo changes, and the inspector whenever the photo or its
 * presence changes. The state starts with the photo open, loses photos that leave the library, and
 * records whether the inspector is shown; the library loads on first show only.
 */
#include "PhotoEditorWindow.h"
#include "WindowPieces.h"

#include "EditorInspector.h"
#include "EmptyStatePlaceholder.h"
#include "FocusedValues.h"
#include "LibraryAlerts.h"
#include "NameSheet.h"
#include "PhotoEditorView.h"
#include "PhotoStore.h"
#include "RegularEditorToolbar.h"
#include "SettlingInspector.h"
#include "WindowPresentations.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvia {

namespace {

// Starts the state with the photo already opened, so from construction on the last path entry is
// this photo.
PhotoWindowState opened(const QUuid& id)
{
    PhotoWindowState state;
    state.open(id);
    return state;
}

// The inspector's column opens to its ideal width, whether or not the photo has been found yet.
class InspectorColumn final : public QWidget {
public:
    QSize sizeHint() const override { return { PhotoEditorWindow::inspectorIdealWidth, QWidget::sizeHint().height() }; }
};

} // namespace

PhotoEditorWindow::PhotoEditorWindow(PhotoStore& store, const QUuid& projectId, FocusedValues* focused, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_projectId(projectId)
    , m_focused(focused)
    , m_window(opened(projectId))
    , m_photoIds(photoIds(store.library()))
    , m_toolbarRow(new QWidget)
    , m_pages(new QStackedWidget(this))
    , m_editorPage(new QWidget)
    , m_editorHost(new QWidget)
    , m_inspectorHost(new InspectorColumn)
{
    setObjectName(QStringLiteral("corvia.photo-window"));
    setMinimumSize(minimumWindowSize);
    bareColumn(this)->addWidget(m_pages);

    bareColumn(m_toolbarRow);
    bareColumn(m_editorHost);
    bareColumn(m_inspectorHost);
    m_inspectorHost->setMinimumWidth(inspectorMinimumWidth);
    m_inspectorHost->setMaximumWidth(inspectorMaximumWidth);
    m_settling
        = new InterfaceComponents::SettlingInspector(m_editorHost, m_inspectorHost, m_window.state().showsInspector());
    auto* editorLayout = bareColumn(m_editorPage);
    editorLayout->addWidget(m_toolbarRow);
    editorLayout->addWidget(m_settling, 1);
    m_pages->addWidget(m_editorPage);
    m_unavailable = new EmptyStatePlaceholder(QStringLiteral("photo"), unavailableTitle(), unavailableDescription());
    m_unavailable->setObjectName(QStringLiteral("corvia.photo-window.unavailable"));
    m_pages->addWidget(m_unavailable);

    // Records the user's show or hide of the inspector in the state; refresh then finds the split
    // already matching and does not set it again.
    connect(m_settling, &InterfaceComponents::SettlingInspector::isPresentedChanged, this,
        [this](bool shown) { m_window.update([shown](PhotoWindowState& state) { state.setShowsInspector(shown); }); });

    m_alerts = new LibraryAlerts(store, this);
    m_presentations = new WindowPresentations(store, m_window, this);
    if (m_focused)
        m_focused->publishWindow(this, &m_window);

    // Photos gone from the library leave this window's state; the first look prunes nothing.
    connect(&store, &PhotoStore::libraryChanged, this, [this] {
        const QList<QUuid> ids = photoIds(m_store.library());
        if (ids == m_photoIds)
            return;
        m_photoIds = ids;
        const QSet<QUuid> kept(ids.cbegin(), ids.cend());
        m_window.update([&kept](PhotoWindowState& state) { state.prune(kept); });
    });
    // Qt calls slots in the order they were connected, so for one libraryChanged the state is
    // pruned before refresh reads the path.
    connect(&store, &PhotoStore::libraryChanged, this, &PhotoEditorWindow::refresh);
    connect(&m_window, &PhotoWindowBinding::stateChanged, this, &PhotoEditorWindow::refresh);
    refresh();
}

PhotoEditorWindow::~PhotoEditorWindow()
{
    if (m_focused)
        m_focused->withdrawWindow(this);
    // The views hold the window state and the sessions; they go first.
    delete m_pages;
}

void PhotoEditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Opens the library when it is not open and access is granted; does nothing otherwise.
    m_store.load();
}

void PhotoEditorWindow::refresh()
{
    const PhotoWindowState& state = m_window.state();
    // Only the last path entry counts as the shown photo; an empty path yields no photo, no editor
    // and the unavailable page.
    const std::optional<QUuid> open = state.path.isEmpty() ? std::nullopt : std::optional(state.path.last());
    const bool found = open && m_store.project(*open).has_value();
    // The first call always builds; after that, only a different photo or a change in whether the
    // store has it leads to a rebuild.
    if (!m_built || open != m_shownPhoto || found != m_inspectorFound) {
        const bool photoChanged = !m_built || open != m_shownPhoto;
        m_built = true;
        m_shownPhoto = open;
        m_inspectorFound = found;
        if (photoChanged) {
            // The old editor goes before the new one is made, so the host never holds two editors.
            delete m_editor;
            m_editor = nullptr;
            if (open) {
                m_editor = new PhotoEditorView(
                    m_store, *open, m_window, m_sessions.session(*open, m_store), m_focused, {}, m_editorHost);
                connect(m_editor, &PhotoEditorView::toolbarChanged, this, &PhotoEditorWindow::placeToolbar);
                m_editorHost->layout()->addWidget(m_editor);
            }
        }
        // The inspector is rebuilt on every pass through this block, even when only its found flag
        // changed; both views ask the window's session cache for the session of the same photo.
        delete m_inspector;
        m_inspector = nullptr;
        if (found) {
            m_inspector
                = new EditorInspector(m_store, m_sessions.session(*open, m_store), *open, m_window, m_inspectorHost);
            m_inspectorHost->layout()->addWidget(m_inspector);
        }
        // Moves a freshly built editor's toolbar into the row; it runs again whenever the editor
        // reports toolbarChanged.
        placeToolbar();
    }
    // The cast gives both branches of the conditional the same QWidget pointer type.
    m_pages->setCurrentWidget(open ? m_editorPage : static_cast<QWidget*>(m_unavailable));
    // Touches the split only when it disagrees with the state, which keeps the isPresentedChanged
    // handler from looping.
    if (m_settling->isPresented() != state.showsInspector())
        m_settling->setPresented(state.showsInspector());
}

void PhotoEditorWindow::placeToolbar()
{
    if (!m_editor)
        return;
    // Only a toolbar not yet in the row is moved; adding it to the row's layout reparents it, and
    // show makes it visible in its new place.
    if (RegularEditorToolbar* toolbar = m_editor->toolbar(); toolbar && toolbar->parentWidget() != m_toolbarRow) {
        m_toolbarRow->layout()->addWidget(toolbar);
        toolbar->show();
    }
}

} // namespace corvia
