/*
 * Builds the editor's side column: the tool palette, a bold title naming the current tool, and
 * that tool's inspector filling the rest of the height. The window binding's state drives it. On
 * each change the title follows the tool and the inspector switches to it, after the keyboard
 * focus has been moved off controls that are about to go.
 */
#include "EditorInspector.h"

#include "PhotoWindowBinding.h"
#include "TextStyle.h"
#include "ToolInspector.h"
#include "ToolPalette.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvia {

EditorInspector::EditorInspector(PhotoStore& store, std::shared_ptr<EditorSession> session, QUuid projectId,
    PhotoWindowBinding& window, QWidget* parent)
    : QWidget(parent)
    , m_window(&window)
{
    setObjectName(QStringLiteral("corvia.editor.inspector"));
    // The tool chosen at construction sets the first title and the inspector's first controls;
    // later tools arrive through windowChanged.
    const EditorTool tool = window.state().tool;

    m_palette = new ToolPalette(window);
    m_title = new QLabel(title(tool));
    m_title->setObjectName(QStringLiteral("corvia.editor.tool"));
    QFont titleFont = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_inspector
        = new ToolInspector({ store, std::move(session), projectId, window }, tool, ToolInspector::FillHeight::fills);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* paletteRow = new QVBoxLayout;
    paletteRow->setContentsMargins(paletteHorizontalPadding, paletteTopPadding, paletteHorizontalPadding, 0);
    paletteRow->addWidget(m_palette);
    column->addLayout(paletteRow);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(titleHorizontalPadding, titleTopPadding, titleHorizontalPadding, titleBottomPadding);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);
    // Stretch factor 1 gives the inspector all spare height, while the palette and title rows keep
    // their natural heights.
    column->addWidget(m_inspector, 1);

    connect(&window, &PhotoWindowBinding::stateChanged, this, &EditorInspector::windowChanged);
}

EditorInspector::~EditorInspector() = default;

void EditorInspector::windowChanged()
{
    if (!m_window)
        return;
    const EditorTool tool = m_window->state().tool;
    m_title->setText(title(tool));
    // The keyboard inside the inspector being replaced (on a swatch, in the caption) moves to
    // the chosen tool's button before the old controls go, so it never rests on a dying one.
    QWidget* focus = QApplication::focusWidget();
    // Focus moves only when the tool really changes and the keyboard is inside the old inspector.
    // If the palette has no button for the tool, the focus stays where it is.
    if (tool != m_inspector->tool() && focus && m_inspector->isAncestorOf(focus))
        if (QToolButton* chosen = m_palette->button(tool))
            chosen->setFocus(Qt::OtherFocusReason);
    m_inspector->setTool(tool);
}

} // namespace corvia
