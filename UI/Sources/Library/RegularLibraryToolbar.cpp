/*
 * Builds the library page's toolbar and keeps it in step with the window binding. Each button
 * writes to the window state through the binding's update. refresh runs once at construction and
 * again on every stateChanged. It reads the selection and the inspector flag back into Edit
 * Photo's enabled state, the Share menu's ids and the toggle's texts.
 */
#include "RegularLibraryToolbar.h"

#include "AddPhotosMenu.h"
#include "PhotoWindowBinding.h"
#include "ShareMenu.h"
#include "ToolbarSymbol.h"

#include <QToolButton>

namespace corvia {

QWidget* toolbarSpacer(QWidget* parent, int width)
{
    auto* space = new QWidget(parent);
    // A negative width, the default, makes the spacer stretch, and two stretching spacers share
    // the free room equally.
    if (width < 0)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(width);
    return space;
}

RegularLibraryToolbar::RegularLibraryToolbar(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent)
    : QToolBar(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("corvia.library.toolbar"));
    setWindowTitle(QStringLiteral("Library"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(toolbarSymbolSize, toolbarSymbolSize));

    // Even spacers at both ends keep the groups in the middle; the toggle sits at the end.
    addWidget(toolbarSpacer(this));
    m_addPhotos = new AddPhotosMenu(store, window, this);
    addWidget(m_addPhotos);
    addWidget(toolbarSpacer(this, groupSpacing));

    m_editPhoto = new QToolButton(this);
    m_editPhoto->setObjectName(QStringLiteral("corvia.open"));
    m_editPhoto->setText(QStringLiteral("Edit Photo"));
    m_editPhoto->setIcon(toolbarSymbolIcon(*this, QStringLiteral("slider.horizontal.3")));
    m_editPhoto->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_editPhoto->setToolTip(QStringLiteral("Open the selected photo in the editor"));
    addWidget(m_editPhoto);
    connect(m_editPhoto, &QToolButton::clicked, this, [this] {
        const QSet<QUuid>& selection = m_window.state().selection;
        // The button is enabled only with exactly one photo selected, so begin() is that photo; a
        // click on an empty selection does nothing.
        if (selection.isEmpty())
            return;
        const QUuid id = *selection.begin();
        m_window.update([&id](PhotoWindowState& state) { state.open(id); });
    });

    m_share = new ShareMenu(
        store, window.state().selection, {},
        [this] {
            // The selection when the item is chosen, not when the menu was drawn.
            m_window.update(
                [](PhotoWindowState& state) { state.sheet = WindowSheet { WindowSheet::Export { state.selection } }; });
        },
        QStringLiteral("corvia.batch.share"), this);
    addWidget(m_share);
    addWidget(toolbarSpacer(this));

    m_inspector = new QToolButton(this);
    m_inspector->setObjectName(QStringLiteral("corvia.inspector.toggle"));
    m_inspector->setIcon(toolbarSymbolIcon(*this, QStringLiteral("sidebar.trailing")));
    m_inspector->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addWidget(m_inspector);
    connect(m_inspector, &QToolButton::clicked, this,
        [this] { m_window.update([](PhotoWindowState& state) { state.setShowsInspector(!state.showsInspector()); }); });

    // The Share menu's ids and the button states depend on the selection, so every state change
    // refreshes them. The call below sets them before the first change.
    connect(&window, &PhotoWindowBinding::stateChanged, this, &RegularLibraryToolbar::refresh);
    refresh();
}

void RegularLibraryToolbar::setImporting(bool importing)
{
    // Only the Add Photos menu takes the importing state.
    m_addPhotos->setImporting(importing);
}

void RegularLibraryToolbar::refresh()
{
    const PhotoWindowState& state = m_window.state();
    // Two or more selected photos disable Edit Photo, just as none does.
    m_editPhoto->setEnabled(state.selection.size() == 1);
    m_share->setIds(state.selection);
    const bool shows = state.showsInspector();
    m_inspector->setText(shows ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector"));
    // The accessible name follows the text, which an icon-only button never shows.
    m_inspector->setAccessibleName(m_inspector->text());
    m_inspector->setToolTip(shows ? QStringLiteral("Hide the inspector") : QStringLiteral("Show the inspector"));
}

} // namespace corvia
