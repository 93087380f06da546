/*
 * Builds the editor toolbar and keeps it in step with the window state. Button clicks write into
 * PhotoWindowBinding's state or call the actions handed in. Every stateChanged, and the
 * constructor itself, runs refresh(), which copies the state back into the buttons' check, enabled
 * and text. The back entry and the title menu are placed around the first widget slot, so
 * setTitleMenu positions itself relative to m_backEntry.
 */
#include "RegularEditorToolbar.h"

#include "EditorSymbols.h"
#include "EditorTitleMenu.h"
#include "PhotoWindowBinding.h"
#include "RegularLibraryToolbar.h"
#include "ShareMenu.h"
#include "ToolbarSymbol.h"

#include <QToolButton>

namespace corvia {

namespace {

// The icon is drawn once from the bar's palette at toolbarSymbolSize, and the button's text
// doubles as its accessible name.
QToolButton* toolButton(QToolBar* bar, const QString& identifier, const QString& text, const QString& symbol)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(identifier);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(EditorSymbols::icon(symbol, bar->palette(), toolbarSymbolSize));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

RegularEditorToolbar::RegularEditorToolbar(PhotoStore& store, QUuid projectId, const EditRecipe& draft,
    PhotoWindowBinding& window, std::function<void()> removeBackground, std::function<void()> exportAction,
    QWidget* parent)
    : QToolBar(parent)
    , m_projectId(projectId)
    , m_window(&window)
    , m_removeBackgroundAction(std::move(removeBackground))
{
    setObjectName(QStringLiteral("corvia.editor.toolbar"));
    setWindowTitle(QStringLiteral("Editor"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(toolbarSymbolSize, toolbarSymbolSize));

    m_back = toolButton(this, QStringLiteral("corvia.editor.back"), {}, QStringLiteral("chevron.left"));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The name says what it does; the shown title, which page it returns to, is its description.
    m_back->setAccessibleName(QStringLiteral("Back"));
    // A widget inside a QToolBar is shown and hidden through the QAction that addWidget returns,
    // so that entry is kept.
    m_backEntry = addWidget(m_back);
    m_backEntry->setVisible(false);
    // Until setBack supplies an action, a click does nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_backAction)
            m_backAction();
    });

    // Even spacers on both sides keep the middle group centred; the toggle sits at the end.
    addWidget(toolbarSpacer(this));
    m_removeBackground = toolButton(this, QStringLiteral("corvia.remove-background"),
        QStringLiteral("Remove Background"), QStringLiteral("person.and.background.dotted"));
    m_removeBackground->setToolTip(QStringLiteral("Remove the background"));
    addWidget(m_removeBackground);
    // refresh() also disables the button while this action is empty.
    connect(m_removeBackground, &QToolButton::clicked, this, [this] {
        if (m_removeBackgroundAction)
            m_removeBackgroundAction();
    });

    m_compare = toolButton(this, QStringLiteral("corvia.editor.original"), QStringLiteral("Compare with Original"),
        QStringLiteral("square.split.2x1"));
    m_compare->setCheckable(true);
    m_compare->setToolTip(QStringLiteral("Compare with the original photo"));
    addWidget(m_compare);
    // Only the state is written here; the stateChanged that follows runs refresh(), which sets the
    // check under a signal blocker so this handler does not run again.
    connect(m_compare, &QToolButton::toggled, this, [this](bool checked) {
        if (m_window)
            m_window->update([checked](PhotoWindowState& state) { state.showsOriginal = checked; });
    });

    addWidget(toolbarSpacer(this, groupSpacing));
    // Share starts with this one project and its draft; setDraft later replaces the draft.
    m_share = new ShareMenu(
        store, { projectId }, { { projectId, draft } }, std::move(exportAction), QStringLiteral("corvia.share"), this);
    addWidget(m_share);
    addWidget(toolbarSpacer(this));

    m_inspector = toolButton(this, QStringLiteral("corvia.inspector.toggle"), QStringLiteral("Hide Inspector"),
        QStringLiteral("sidebar.trailing"));
    addWidget(m_inspector);
    // The button's text and tooltip are not changed here; they follow the new state through
    // refresh().
    connect(m_inspector, &QToolButton::clicked, this, [this] {
        if (m_window)
            m_window->update([](PhotoWindowState& state) { state.setShowsInspector(!state.showsInspector()); });
    });

    connect(&window, &PhotoWindowBinding::stateChanged, this, &RegularEditorToolbar::refresh);
    refresh();
}

void RegularEditorToolbar::setTitleMenu(EditorTitleMenu* menu)
{
    // Passing the current menu again must be a no-op, or the delete below would destroy the menu
    // about to be inserted.
    if (menu == m_titleMenu)
        return;
    // m_titleMenu is a QPointer, so a menu already destroyed elsewhere reads as null here.
    delete m_titleMenu;
    m_titleMenu = menu;
    if (!menu)
        return;
    const QList<QAction*> entries = actions();
    // The menu goes before the entry after the back button; if the back entry is last, value()
    // yields nullptr and insertWidget appends.
    insertWidget(entries.value(entries.indexOf(m_backEntry) + 1), menu);
}

void RegularEditorToolbar::setBack(const QString& pageTitle, std::function<void()> back)
{
    m_backAction = std::move(back);
    const QString description = QStringLiteral("Back to %1").arg(pageTitle);
    m_back->setText(m_back->fontMetrics().elidedText(pageTitle, Qt::ElideRight, backTitleMaximumWidth));
    m_back->setToolTip(description);
    m_back->setAccessibleDescription(description);
    // An empty action hides the whole entry, whatever title was set.
    m_backEntry->setVisible(bool(m_backAction));
}

void RegularEditorToolbar::setDraft(const EditRecipe& draft)
{
    m_share->setDrafts({ { m_projectId, draft } });
}

void RegularEditorToolbar::setRemoveBackground(std::function<void()> removeBackground)
{
    m_removeBackgroundAction = std::move(removeBackground);
    refresh();
}

void RegularEditorToolbar::refresh()
{
    // This runs first so that it still applies after the window binding is gone.
    m_removeBackground->setEnabled(bool(m_removeBackgroundAction));
    if (!m_window)
        return;
    const PhotoWindowState& state = m_window->state();
    {
        // Without the blocker, setChecked would emit toggled and write the state back from inside
        // its own change handler.
        const QSignalBlocker quiet(m_compare);
        m_compare->setChecked(state.showsOriginal);
    }
    // Comparing is disabled whenever isBrush holds for the state's current tool.
    m_compare->setEnabled(!isBrush(state.tool));
    const bool shows = state.showsInspector();
    m_inspector->setText(shows ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector"));
    // The accessible name is reset each time so that it tracks the changing Hide or Show text.
    m_inspector->setAccessibleName(m_inspector->text());
    m_inspector->setToolTip(shows ? QStringLiteral("Hide the tools") : QStringLiteral("Show the tools"));
}

} // namespace corvia
