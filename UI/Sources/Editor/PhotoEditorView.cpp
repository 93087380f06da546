/*
 * Shows one photo's editor, or a placeholder when the store has no such project, and keeps it in
 * step with store changes, the window state and the session's draft. buildEditor creates the
 * stage, size line, toolbar and title menu; showUnavailable tears them down. libraryChanged
 * switches between the two as the project disappears or returns. Hiding, changing tool, exporting,
 * saving a template or destruction while shown commits the draft. The view publishes itself and
 * its session to the focused values while shown and available.
 */
#include "PhotoEditorView.h"

#include "CanvasPresets.h"
#include "EditorSession.h"
#include "EditorStage.h"
#include "EmptyStatePlaceholder.h"
#include "FocusedValues.h"
#include "NameSheet.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "RegularEditorToolbar.h"
#include "SensoryFeedback.h"
#include "TextStyle.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvia {

QString PhotoEditorView::sizeText(const EditRecipe& recipe)
{
    // The preset title comes first, then the canvas size: a 1080 by 1350 canvas reads as its
    // preset's title followed by " · 1080 × 1350".
    return canvasPresetTitle(recipe.preset) + QStringLiteral(" · ") + QString::number(recipe.canvas.width)
        + QStringLiteral(" × ") + QString::number(recipe.canvas.height);
}

StageSettings PhotoEditorView::stageSettings(const PhotoWindowState& state)
{
    // The retouch tool always paints in heal mode; every other tool takes the window's edge mode.
    return { state.tool, state.tool == EditorTool::retouch ? BrushMode::heal : state.edgeMode, state.brushRadius,
        state.showsOriginal };
}

// m_tool starts as the window's current tool, so windowChanged reacts only to later changes of it.
PhotoEditorView::PhotoEditorView(PhotoStore& store, QUuid projectId, PhotoWindowBinding& window,
    std::shared_ptr<EditorSession> session, FocusedValues* focused, EditorTitleMenu::WindowOpener openWindow,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_projectId(projectId)
    , m_window(&window)
    , m_session(std::move(session))
    , m_focused(focused)
    , m_openWindow(std::move(openWindow))
    , m_tool(window.state().tool)
{
    setObjectName(QStringLiteral("corvia.editor"));
    // The window's background reaches under the stage, the size line and every edge.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (const std::optional<PhotoProject> project = store.project(projectId))
        buildEditor(*project);
    else
        showUnavailable();

    connect(&store, &PhotoStore::libraryChanged, this, &PhotoEditorView::libraryChanged);
    connect(&window, &PhotoWindowBinding::stateChanged, this, &PhotoEditorView::windowChanged);
    connect(m_session.get(), &EditorSession::draftChanged, this, &PhotoEditorView::draftChanged);
}

PhotoEditorView::~PhotoEditorView()
{
    // Closing the window or replacing the editor destroys it while shown: that leaves it too.
    if (!isUnavailable() && isVisible())
        m_session->commit();
    if (m_focused)
        m_focused->withdrawEditor(this);
    // The window root may have moved the toolbar into its window; it goes with the editor.
    delete m_toolbar;
}

void PhotoEditorView::exportPhoto()
{
    m_session->commit();
    if (m_window)
        m_window->update(
            [this](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::Export { { m_projectId } } }; });
}

void PhotoEditorView::saveTemplate()
{
    m_session->commit();
    if (m_window)
        m_window->update([this](PhotoWindowState& state) {
            state.sheet = WindowSheet { WindowSheet::SaveTemplate { m_projectId } };
        });
}

std::function<void()> PhotoEditorView::removeBackgroundAction(const PhotoProject& project) const
{
    // When the photo already has a cut-out, or the draft's background is no longer the original,
    // this returns an empty function in place of an action.
    if (project.edit.cutoutAsset || m_session->draft().background != PhotoBackground::original)
        return {};
    // The action holds the session by shared pointer and the store by QPointer. If the store is
    // gone when the step runs, it returns no operation.
    return [session = m_session, store = QPointer<PhotoStore>(&m_store), id = m_projectId] {
        session->perform([store, id]() -> std::optional<OperationHandle> {
            if (!store)
                return std::nullopt;
            return store->removeBackground(id);
        });
    };
}

void PhotoEditorView::buildEditor(const PhotoProject& project)
{
    // The stored recipe is the baseline that libraryChanged compares against, to tell recipe edits
    // in the store from other library changes.
    m_storedRecipe = project.edit.recipe;
    const PhotoWindowState& state = m_window->state();

    m_content = new QWidget(this);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, sizeLineBottomPadding);
    stack->setSpacing(0);
    // The stage is created without a parent. Adding it to the content's layout makes it a child of
    // m_content, so deleting the content removes it too.
    m_stage = new EditorStage(m_store, m_session, project, stageSettings(state));
    stack->addWidget(m_stage, 1);
    m_sizeLine = new QLabel;
    m_sizeLine->setObjectName(QStringLiteral("corvia.editor.size"));
    m_sizeLine->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    m_sizeLine->setAlignment(Qt::AlignCenter);
    m_sizeLine->setTextFormat(Qt::PlainText);
    stack->addWidget(m_sizeLine, 0, Qt::AlignHCenter);
    layout()->addWidget(m_content);

    m_toolbar = new RegularEditorToolbar(
        m_store, m_projectId, m_session->draft(), *m_window, removeBackgroundAction(project), [this] { exportPhoto(); },
        this);
    // The toolbar is parented here but kept hidden; toolbarChanged is emitted at the end of the
    // build for whoever places it.
    m_toolbar->hide();
    auto* titleMenu = new EditorTitleMenu(
        m_projectId,
        [this] {
            if (m_window)
                m_window->update([](PhotoWindowState& state) { state.renamingPhoto = true; });
        },
        [this] { saveTemplate(); }, m_openWindow);
    titleMenu->setName(project.name);
    m_toolbar->setTitleMenu(titleMenu);
    setWindowTitle(project.name);

    draftChanged();
    // showEvent may have fired while the placeholder was up, when publish withdrew instead, so a
    // visible view publishes again here.
    if (isVisible())
        publish(true);
    emit toolbarChanged();
}

void PhotoEditorView::showUnavailable()
{
    if (m_renameSheet) {
        // The photo is gone: nothing is left to rename.
        m_newName.reset();
        m_renameSheet->reject();
    }
    if (m_content) {
        // Deleting the content also deletes the stage and the size line, so their pointers are
        // only cleared.
        delete m_content;
        m_content = nullptr;
        m_stage = nullptr;
        m_sizeLine = nullptr;
    }
    const bool hadToolbar = m_toolbar != nullptr;
    delete m_toolbar;
    publish(false);
    if (!m_unavailable) {
        m_unavailable = new EmptyStatePlaceholder(QStringLiteral("photo"), unavailableTitle(), {}, {}, this);
        m_unavailable->setObjectName(QStringLiteral("corvia.editor.unavailable"));
        layout()->addWidget(m_unavailable);
    }
    if (hadToolbar)
        emit toolbarChanged();
}

void PhotoEditorView::libraryChanged()
{
    const std::optional<PhotoProject> project = m_store.project(m_projectId);
    if (!project) {
        if (!isUnavailable())
            showUnavailable();
        return;
    }
    if (isUnavailable()) {
        // Back after a reload: the editor starts over on the photo as stored.
        delete m_unavailable;
        m_unavailable = nullptr;
        // A draft that running steps are working on is left alone; otherwise the draft restarts
        // from the stored recipe.
        if (!m_session->isWorking())
            m_session->setDraft(project->edit.recipe);
        buildEditor(*project);
        return;
    }
    m_stage->setProject(*project);
    if (project->edit.recipe != m_storedRecipe) {
        m_storedRecipe = project->edit.recipe;
        // While steps run, the session's rebase carries the store's change into the draft.
        if (!m_session->isWorking())
            m_session->setDraft(project->edit.recipe);
    }
    setWindowTitle(project->name);
    if (EditorTitleMenu* menu = m_toolbar ? m_toolbar->titleMenu() : nullptr)
        menu->setName(project->name);
    // This is recomputed because a new cut-out or background can withdraw the remove-background
    // action.
    if (m_toolbar)
        m_toolbar->setRemoveBackground(removeBackgroundAction(*project));
}

void PhotoEditorView::draftChanged()
{
    if (isUnavailable())
        return;
    const EditRecipe& draft = m_session->draft();
    m_sizeLine->setText(sizeText(draft));
    if (m_toolbar) {
        m_toolbar->setDraft(draft);
        // The action depends on the draft's background as well as the stored cut-out, so a draft
        // change refreshes it too.
        if (const std::optional<PhotoProject> project = m_store.project(m_projectId))
            m_toolbar->setRemoveBackground(removeBackgroundAction(*project));
    }
}

void PhotoEditorView::windowChanged()
{
    if (!m_window)
        return;
    const PhotoWindowState& state = m_window->state();
    if (state.tool != m_tool) {
        m_tool = state.tool;
        // Feedback fires on any tool change, even while the photo is unavailable. Turning off the
        // comparison and committing need a built editor.
        InterfaceComponents::SensoryFeedback::current().selectionChanged();
        if (!isUnavailable()) {
            // Writing the state comes back here at once, with the tool already taken.
            m_window->update([](PhotoWindowState& changed) { changed.showsOriginal = false; });
            m_session->commit();
        }
    }
    if (isUnavailable())
        return;
    // The state is read again, since the update above may just have turned off showsOriginal.
    m_stage->setSettings(stageSettings(m_window->state()));
    // The sheet follows the renamingPhoto flag: it opens when the flag is set and no sheet is up,
    // and it is rejected when the flag is cleared. A missing project opens no sheet.
    if (m_window->state().renamingPhoto && !m_renameSheet) {
        if (const std::optional<PhotoProject> project = m_store.project(m_projectId))
            openRenameSheet(project->name);
    } else if (!m_window->state().renamingPhoto && m_renameSheet) {
        m_renameSheet->reject();
    }
}

void PhotoEditorView::openRenameSheet(const QString& name)
{
    m_newName.reset();
    m_renameSheet = new NameSheet(
        renameTitle(), QStringLiteral("Rename"), QStringLiteral("corvia.rename"),
        [this](const QString& entered) { m_newName = entered; }, name, this);
    m_renameSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_renameSheet, &QDialog::finished, this, &PhotoEditorView::renameSheetClosed);
    m_renameSheet->open();
}

void PhotoEditorView::renameSheetClosed()
{
    if (m_renameSheet)
        m_renameSheet->deleteLater();
    // The pointer is cleared before the window state is written, so the re-entrant windowChanged
    // sees no sheet and does not reject it again.
    m_renameSheet = nullptr;
    if (m_window && m_window->state().renamingPhoto)
        m_window->update([](PhotoWindowState& state) { state.renamingPhoto = false; });
    // A cancelled sheet, or one closed by showUnavailable, leaves no name and renames nothing.
    if (!m_newName)
        return;
    const QString name = *m_newName;
    m_newName.reset();
    // The store cleans the name and keeps the old one when the new one is blank.
    m_session->perform(
        [store = QPointer<PhotoStore>(&m_store), id = m_projectId, name]() -> std::optional<OperationHandle> {
            if (!store)
                return std::nullopt;
            return store->rename(id, name);
        });
}

void PhotoEditorView::publish(bool shown)
{
    if (!m_focused)
        return;
    // Only a shown, available editor is published; every other call withdraws it.
    if (shown && !isUnavailable())
        m_focused->publishEditor(this, m_session);
    else
        m_focused->withdrawEditor(this);
}

void PhotoEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    publish(true);
}

void PhotoEditorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a real hide leaves the editor; a minimised window still shows it.
    if (event->spontaneous())
        return;
    publish(false);
    if (!isUnavailable())
        m_session->commit();
}

} // namespace corvia
