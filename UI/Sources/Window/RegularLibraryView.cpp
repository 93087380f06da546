/*
 * Builds the library window's layout and keeps it in step with the window state. The constructor
 * wires the search field, splitter, settling inspector and back keys, then calls windowChanged
 * once. Every later stateChanged runs releaseEditorFocus first and then windowChanged.
 * windowChanged syncs the search text, prunes the session cache when the open photo changes,
 * rebuilds the root page only when the shown template changes, makes or drops the editor, places
 * the toolbars and fits the inspector width. A static list of living layouts lets inWindow find a
 * layout without walking any widgets.
 */
#include "RegularLibraryView.h"
#include "WindowPieces.h"

#include "FocusedValues.h"
#include "LibraryGridPage.h"
#include "LibrarySidebar.h"
#include "NameSheet.h"
#include "PhotoEditorView.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "RegularEditorToolbar.h"
#include "RegularLibraryToolbar.h"
#include "SettlingInspector.h"
#include "TemplatePage.h"
#include "WindowInspector.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace corvia {

namespace {

// The open photo is the last entry of the window's path, so a path of [A, B] opens B. An empty
// path means no editor and the library page shows.
std::optional<QUuid> openPhoto(const PhotoWindowState& state)
{
    if (state.path.isEmpty())
        return std::nullopt;
    return state.path.last();
}

// A function-local static, so the list exists before the first layout registers. The constructor
// appends and the destructor removes, so it holds only layouts that are alive.
QList<RegularLibraryView*>& livingLayouts()
{
    static QList<RegularLibraryView*> layouts;
    return layouts;
}

// Whether the keyboard is in a field that edits text, which keeps Escape and Alt+Left.
bool editsText(const QWidget* focus)
{
    // Only the focus widget itself is tested, not its ancestors. A null focus matches none of the
    // casts and counts as not editing.
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)
        || qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

bool holdsFocus(const QWidget* widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // True when the focus is the widget or any descendant of it. False for a null widget or when
    // nothing in the application has the keyboard.
    return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

RegularLibraryView* RegularLibraryView::inWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // window() is each layout's top-level ancestor, so this matches the one layout placed inside
    // the given top-level window.
    for (RegularLibraryView* layout : std::as_const(livingLayouts()))
        if (layout->window() == window)
            return layout;
    return nullptr;
}

RegularLibraryView::RegularLibraryView(PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples,
    FocusedValues* focused, EditorTitleMenu::WindowOpener openWindow, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_window(&window)
    , m_samples(std::move(samples))
    , m_focused(focused)
    , m_openWindow(std::move(openWindow))
    , m_openPhoto(openPhoto(window.state()))
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_sidebarColumn(new QWidget(m_splitter))
    , m_sidebar(new LibrarySidebar(store, window, m_sidebarColumn))
    , m_search(new QLineEdit(m_sidebarColumn))
    , m_detail(new QWidget)
    , m_rootToolbar(new QWidget(m_detail))
    , m_editorToolbar(new QWidget(m_detail))
    , m_stack(new QStackedWidget(m_detail))
    , m_rootHost(new QWidget(m_stack))
    , m_backKeys(new QShortcut(this))
{
    // Registered before anything else, so inWindow can find this layout for its whole life.
    livingLayouts().append(this);
    setObjectName(QStringLiteral("corvia.library"));
    // Ahead of every view that follows the window state, the inspector column among them.
    connect(&window, &PhotoWindowBinding::stateChanged, this, &RegularLibraryView::releaseEditorFocus);
    // The inspector gets the same session cache as every editor built here, so both work on one
    // session.
    m_inspector = new WindowInspector(store, window, m_sessions);
    bareColumn(this)->addWidget(m_splitter);

    m_search->setObjectName(QStringLiteral("corvia.search"));
    m_search->setPlaceholderText(searchPrompt());
    // A placeholder is gone once something is typed; the name stays for the screen reader.
    m_search->setAccessibleName(searchPrompt());
    m_search->setClearButtonEnabled(true);
    m_search->setText(window.state().search);
    auto* sidebarLayout = bareColumn(m_sidebarColumn);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(searchMargin, searchMargin, searchMargin, searchMargin);
    searchRow->addWidget(m_search);
    sidebarLayout->addLayout(searchRow);
    sidebarLayout->addWidget(m_sidebar, 1);
    m_sidebarColumn->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarColumn->setMaximumWidth(sidebarMaximumWidth);
    // The equality check stops a loop: windowChanged writes the state's text into the field, which
    // emits textChanged, which would otherwise write it back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_window && m_window->state().search != text)
            m_window->update([&text](PhotoWindowState& state) { state.search = text; });
    });

    bareColumn(m_rootToolbar);
    bareColumn(m_editorToolbar);
    bareColumn(m_rootHost);
    m_stack->addWidget(m_rootHost);
    auto* detailLayout = bareColumn(m_detail);
    detailLayout->addWidget(m_rootToolbar);
    detailLayout->addWidget(m_editorToolbar);
    detailLayout->addWidget(m_stack, 1);
    m_detail->setMinimumWidth(detailMinimumWidth);

    // The column starts presented or hidden as the saved state says.
    m_settling = new InterfaceComponents::SettlingInspector(m_detail, m_inspector, window.state().showsInspector());
    m_splitter->addWidget(m_sidebarColumn);
    m_splitter->addWidget(m_settling);
    // Neither side can be dragged to nothing, and all extra width goes to the detail side. The
    // initial split is sidebarIdealWidth (230) against 640 plus the library inspector's ideal
    // width.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ sidebarIdealWidth, detailIdealWidth + WindowInspector::libraryIdealWidth });
    // A user toggle of the column is written back to the state. windowChanged calls setPresented
    // only when the two differ, so this does not bounce back.
    connect(m_settling, &InterfaceComponents::SettlingInspector::isPresentedChanged, this, [this](bool shown) {
        if (m_window)
            m_window->update([shown](PhotoWindowState& state) { state.setShowsInspector(shown); });
    });

    // WindowShortcut makes the keys work anywhere in this top-level window. windowChanged enables
    // them only while an editor exists.
    m_backKeys->setKeys({ QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left) });
    m_backKeys->setContext(Qt::WindowShortcut);
    connect(m_backKeys, &QShortcut::activated, this, &RegularLibraryView::backKey);

    connect(&window, &PhotoWindowBinding::stateChanged, this, &RegularLibraryView::windowChanged);
    // A template renamed elsewhere renames the way back to its page.
    connect(&store, &PhotoStore::libraryChanged, this, &RegularLibraryView::placeToolbars);
    // Builds the pages, editor and toolbars from the state the window already has.
    windowChanged();
}

RegularLibraryView::~RegularLibraryView()
{
    // Removed first, so inWindow never hands out a layout that is being torn down.
    livingLayouts().removeOne(this);
    // The pages go while the toolbar row holding their toolbars still exists, and everything
    // goes before the session cache the editor and the inspector share.
    delete m_editor;
    dropRootPage();
    delete m_splitter;
}

void RegularLibraryView::setImporting(bool importing)
{
    // Kept so that a grid page built later starts with the same flag.
    m_importing = importing;
    if (m_gridPage)
        m_gridPage->setImporting(importing);
}

bool RegularLibraryView::showsEditor() const
{
    return m_editor && m_stack->currentWidget() == m_editor;
}

void RegularLibraryView::goBack()
{
    if (m_window)
        m_window->update([](PhotoWindowState& state) { state.goBack(); });
}

QString RegularLibraryView::pageTitle() const
{
    // Without a binding the title falls back to the all-photos section.
    const LibrarySection section = m_window ? m_window->state().section : LibrarySection::all();
    // A template section whose template is no longer in the store takes the section's own title.
    if (const std::optional<QUuid> id = section.templateId())
        if (const std::optional<PhotoTemplate> shown = m_store.photoTemplate(*id))
            return shown->name;
    return LibraryGridPage::title(section);
}

void RegularLibraryView::backKey()
{
    // A text field keeps the keys, and so does whatever the window put up over the editor.
    if (!m_window || editsText(QApplication::focusWidget()))
        return;
    const PhotoWindowState& state = m_window->state();
    // A sheet, a rename, a delete confirmation or a file or photo chooser takes precedence over
    // the back keys.
    if (state.sheet || state.renamingPhoto || state.deleting || state.choosingFiles || state.choosingPhotos)
        return;
    goBack();
}

void RegularLibraryView::releaseEditorFocus()
{
    // A control that keeps the keyboard while it is deleted gives it up half destroyed. When the
    // editor is about to close or change photo, the keyboard leaves it and the inspector column
    // first, for this view: the grid page, shown again, takes it from an ancestor.
    if (!m_window || !m_editor)
        return;
    const std::optional<QUuid> open = openPhoto(m_window->state());
    // The new state still names this editor's photo, so the editor stays and so does the keyboard.
    if (open && *open == m_editor->property("photo").toUuid())
        return;
    if (holdsFocus(m_editor) || holdsFocus(m_editorToolbar) || holdsFocus(m_inspector))
        setFocus(Qt::OtherFocusReason);
}

void RegularLibraryView::windowChanged()
{
    if (!m_window)
        return;
    const PhotoWindowState& state = m_window->state();
    // Set only on a difference, so the cursor is not reset while typing and textChanged is not
    // echoed.
    if (m_search->text() != state.search)
        m_search->setText(state.search);

    const std::optional<QUuid> open = openPhoto(state);
    if (open != m_openPhoto) {
        m_openPhoto = open;
        // The cache is pruned only when the open photo really changes.
        m_sessions.keepOnly(open);
    }
    buildRootPage();
    buildEditor();
    placeToolbars();
    m_backKeys->setEnabled(m_editor != nullptr);

    if (m_settling->isPresented() != state.showsInspector())
        m_settling->setPresented(state.showsInspector());
    fitInspector();
}

void RegularLibraryView::buildRootPage()
{
    const std::optional<QUuid> shownTemplate = m_window->state().section.templateId();
    // Rebuilt only on the first call or when the shown template changes. Moving between two
    // sections without a template keeps the same grid page.
    if (m_rootBuilt && shownTemplate == m_rootTemplate)
        return;
    m_rootBuilt = true;
    m_rootTemplate = shownTemplate;
    dropRootPage();
    QWidget* rootToolbar = nullptr;
    if (shownTemplate) {
        m_templatePage = new TemplatePage(m_store, *m_window, *shownTemplate, m_rootHost);
        m_rootPage = m_templatePage;
        rootToolbar = m_templatePage->toolbar();
    } else {
        m_gridPage = new LibraryGridPage(m_store, *m_window, m_samples, m_rootHost);
        m_gridPage->setImporting(m_importing);
        m_rootPage = m_gridPage;
        rootToolbar = m_gridPage->toolbar();
        rootToolbar->show();
    }
    // The toolbar lives in the toolbar row, not in its page, which is why dropRootPage removes the
    // template page's toolbar by hand.
    m_rootHost->layout()->addWidget(m_rootPage);
    m_rootToolbar->layout()->addWidget(rootToolbar);
}

void RegularLibraryView::dropRootPage()
{
    // The grid page deletes its toolbar itself; the template page's lives in the toolbar row,
    // so it goes with its page by hand.
    if (m_templatePage)
        delete m_templatePage->toolbar();
    // m_rootPage is whichever page was built, so one delete covers both kinds. All three pointers
    // are then cleared so none dangles.
    delete m_rootPage;
    m_rootPage = nullptr;
    m_gridPage = nullptr;
    m_templatePage = nullptr;
}

void RegularLibraryView::buildEditor()
{
    const std::optional<QUuid> open = openPhoto(m_window->state());
    // The editor goes when no photo is open or when it shows another photo. Moving the path from
    // [A] to [B] deletes A's editor and builds one for B with B's session.
    if (m_editor && (!open || m_editor->property("photo").toUuid() != *open)) {
        delete m_editor;
        m_editor = nullptr;
    }
    if (open && !m_editor) {
        m_editor = new PhotoEditorView(
            m_store, *open, *m_window, m_sessions.session(*open, m_store), m_focused, m_openWindow, m_stack);
        // Tagged with its photo, so later state changes compare ids without asking the editor.
        m_editor->setProperty("photo", *open);
        // Whenever the editor swaps its toolbar, the new one is moved into the toolbar row.
        connect(m_editor, &PhotoEditorView::toolbarChanged, this, &RegularLibraryView::placeToolbars);
        m_stack->addWidget(m_editor);
    }
    // The stack shows the editor while one exists, else the library page host.
    m_stack->setCurrentWidget(m_editor ? static_cast<QWidget*>(m_editor) : m_rootHost);
}

void RegularLibraryView::placeToolbars()
{
    if (m_editor) {
        if (RegularEditorToolbar* toolbar = m_editor->toolbar()) {
            // Adding to the layout reparents the toolbar, and a reparented widget is hidden, so it
            // is shown again.
            if (toolbar->parentWidget() != m_editorToolbar) {
                m_editorToolbar->layout()->addWidget(toolbar);
                toolbar->show();
            }
            // The back title is refreshed on every call, so a renamed template retitles the
            // button.
            toolbar->setBack(pageTitle(), [this] { goBack(); });
        }
    }
    // Exactly one toolbar row shows: the editor's while a photo is open, else the page's.
    const bool editing = m_editor != nullptr;
    m_editorToolbar->setVisible(editing);
    m_rootToolbar->setVisible(!editing);
}

void RegularLibraryView::fitInspector()
{
    // The column takes its width when it settles; a switch between the editor's and the
    // library's inspector while it stays open resizes it to the new content's ideal width.
    const int width = m_settling->column()->width();
    // Widths other than the two ideal ones are left as they are. At libraryIdealWidth, with the
    // editor's inspector asking for editorIdealWidth, the column is set to editorIdealWidth.
    const bool settled = width == WindowInspector::editorIdealWidth || width == WindowInspector::libraryIdealWidth;
    if (m_settling->isShown() && settled && width != m_inspector->sizeHint().width())
        m_settling->column()->setFixedWidth(m_inspector->sizeHint().width());
}

} // namespace corvia
