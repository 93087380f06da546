/*
 * Builds the photo's title button and its drop-down menu once, at construction. Each item gets an
 * icon rendered from the button's palette at that moment and a triggered handler that calls the
 * given callback. The open-window item exists only when an opener was given, and it passes the
 * stored project id.
 */
#include "EditorTitleMenu.h"

#include "EditorSymbols.h"
#include "MenuButtonAccessible.h"

#include <QAction>
#include <QMenu>

namespace corvia {

namespace {

constexpr int menuSymbolSide = 16;

} // namespace

EditorTitleMenu::EditorTitleMenu(QUuid projectId, std::function<void()> rename, std::function<void()> saveTemplate,
    WindowOpener openWindow, QWidget* parent)
    : QToolButton(parent)
    , m_projectId(projectId)
    , m_menu(new QMenu(this))
{
    // A screen reader finds the items as menu items under the button.
    MenuButtonAccessible::install<EditorTitleMenu>();
    setObjectName(QStringLiteral("corvia.editor.title"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    setFont(titleFont);
    setMenu(m_menu);

    const auto item = [this](const QString& text, const QString& symbol, std::function<void()> action) {
        QAction* added = m_menu->addAction(EditorSymbols::icon(symbol, palette(), menuSymbolSide), text);
        connect(added, &QAction::triggered, this, [action = std::move(action)] {
            // An empty callback is allowed; the item then does nothing when chosen.
            if (action)
                action();
        });
        return added;
    };
    m_rename = item(QStringLiteral("Rename…"), QStringLiteral("pencil"), std::move(rename));
    m_rename->setObjectName(QStringLiteral("corvia.rename"));
    m_saveTemplate
        = item(QStringLiteral("Save Look as Template…"), QStringLiteral("square.on.square"), std::move(saveTemplate));
    m_saveTemplate->setObjectName(QStringLiteral("corvia.editor.template"));
    if (openWindow)
        m_openWindow = item(QStringLiteral("Open in New Window"), QStringLiteral("macwindow.badge.plus"),
            [open = std::move(openWindow), id = m_projectId] { open(id); });
}

void EditorTitleMenu::setName(const QString& name)
{
    setText(name);
    // The name also becomes the accessible name, so a screen reader announces the photo's name for
    // the button.
    setAccessibleName(name);
}

} // namespace corvia
