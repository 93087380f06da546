#include "ToolInspector.h"

#include "AdjustInspector.h"
#include "AISceneView.h"
#include "BackgroundInspector.h"
#include "BrandInspector.h"
#include "BrushInspector.h"
#include "CanvasInspector.h"
#include "EditorSession.h"
#include "NameSheet.h"
#include "PhotoStore.h"
#include "TemplatesInspector.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvia {

int ToolInspector::fixedHeight(qreal scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    return std::min(int(std::lround(standardHeight * scale)), maximumFixedHeight);
}

qreal ToolInspector::textScale()
{
    const qreal standard = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).pointSizeF();
    const qreal current = QFontInfo(QApplication::font()).pointSizeF();
    return standard > 0 && current > 0 ? current / standard : 1;
}

ToolInspector::ToolInspector(ToolInspectorContext context, EditorTool tool, FillHeight fillHeight, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_tool(tool)
    , m_fillHeight(fillHeight)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("corvia.inspector"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its controls are the Tab stops; the scroll area itself would be a nameless one between
    // them, and it follows the focused control anyway.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    applyHeight();

    m_scroll->setWidget(makeInspector(tool));
}

ToolInspector::~ToolInspector() = default;

void ToolInspector::setTool(EditorTool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    // A control that keeps the keyboard while its inspector is deleted gives it up half
    // destroyed, and whoever follows the focus would look into a dying tree. It leaves first.
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    // Replacing the scroll area's content deletes the last inspector with its state.
    m_scroll->setWidget(makeInspector(tool));
    m_scroll->verticalScrollBar()->setValue(0);
}

QWidget* ToolInspector::makeInspector(EditorTool tool)
{
    QWidget* inspector = nullptr;
    switch (tool) {
    case EditorTool::background:
        inspector = new BackgroundInspector(m_context.session);
        break;
    case EditorTool::canvas:
        inspector = new CanvasInspector(m_context.session);
        break;
    case EditorTool::adjust:
        inspector = new AdjustInspector(m_context.session);
        break;
    case EditorTool::brand:
        inspector = new BrandInspector(m_context.session);
        break;
    case EditorTool::retouch:
        inspector = new BrushInspector(true, m_context.window, [] {});
        break;
    case EditorTool::edges:
        inspector = new BrushInspector(false, m_context.window, [this] { removePlainBackdrop(); });
        break;
    case EditorTool::templates:
        inspector = new TemplatesInspector(m_context.session);
        break;
    }
    m_inspector = inspector;

    // Stretched to the column's width, its content at the top, padded above and below.
    auto* padded = new QWidget;
    padded->setObjectName(QStringLiteral("corvia.inspector.") + Platform::toString(tool));
    auto* column = new QVBoxLayout(padded);
    column->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    column->setSpacing(0);
    column->addWidget(inspector);
    column->addStretch(1);
    return padded;
}

void ToolInspector::removePlainBackdrop()
{
    // The step reads the store when its turn comes; the store outlives every editor.
    QPointer<PhotoStore> store(&m_context.store);
    m_context.session->perform([store, id = m_context.projectId]() -> std::optional<OperationHandle> {
        if (!store)
            return std::nullopt;
        return store->removePlainBackground(id);
    });
}

void ToolInspector::applyHeight()
{
    if (m_fillHeight == FillHeight::fills) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    setFixedHeight(fixedHeight(textScale()));
}

void ToolInspector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange)
        applyHeight();
}

} // namespace corvia
