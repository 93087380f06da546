/*
 * Shows one of two canvases for the current project and stage settings, swapping them whenever a
 * brush tool is chosen or left, and keeps the activity badge above whichever is shown. The
 * constructor and both setters go through showCanvas, which creates or updates the canvas and then
 * lays it out; a resize only lays it out again. The setters ignore values equal to the current
 * ones, so repeated input does no canvas work.
 */
#include "EditorStage.h"

#include "ActivityBadge.h"
#include "BrushCanvas.h"
#include "EditorCanvas.h"

namespace corvia {

EditorStage::EditorStage(PhotoStore& store, std::shared_ptr<EditorSession> session, const PhotoProject& project,
    StageSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(std::move(session))
    , m_project(project)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("corvia.editor.stage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // This runs while m_badge is still null, so showCanvas skips raising the badge here.
    showCanvas();
    // Made last, so that it lies over either canvas.
    m_badge = new ActivityBadge(store, this);
}

EditorStage::~EditorStage() = default;

void EditorStage::setProject(const PhotoProject& project)
{
    if (project == m_project)
        return;
    m_project = project;
    showCanvas();
}

void EditorStage::setSettings(const StageSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    showCanvas();
}

void EditorStage::showCanvas()
{
    const bool brush = isBrush(m_settings.tool);
    if (brush) {
        const QString source = BrushCanvas::paintedAsset(m_project.edit, m_settings.brushMode);
        if (!m_brushCanvas) {
            // When switching from the editing canvas, the old canvas is destroyed before the brush
            // canvas is made, so only one canvas lives at a time.
            delete m_editorCanvas;
            m_editorCanvas = nullptr;
            m_brushCanvas
                = new BrushCanvas(m_store, m_session, source, m_settings.brushMode, m_settings.brushRadius, this);
            m_brushCanvas->show();
        }
        m_brushCanvas->setSource(source);
        m_brushCanvas->setMode(m_settings.brushMode);
        m_brushCanvas->setRadius(m_settings.brushRadius);
    } else {
        const bool dropsLogo = m_settings.tool == EditorTool::brand;
        if (!m_editorCanvas) {
            delete m_brushCanvas;
            m_brushCanvas = nullptr;
            m_editorCanvas = new EditorCanvas(
                m_store, m_session, m_project.edit, m_project.originalAsset, m_settings.showsOriginal, dropsLogo, this);
            m_editorCanvas->show();
        }
        m_editorCanvas->setEdit(m_project.edit);
        m_editorCanvas->setOriginalAsset(m_project.originalAsset);
        m_editorCanvas->setShowsOriginal(m_settings.showsOriginal);
        m_editorCanvas->setDropsLogo(dropsLogo);
    }
    placeCanvas();
    // A newly made canvas is stacked above earlier siblings, so the badge is raised again to stay
    // on top.
    if (m_badge)
        m_badge->raise();
}

void EditorStage::placeCanvas()
{
    QWidget* canvas = m_brushCanvas ? static_cast<QWidget*>(m_brushCanvas) : m_editorCanvas;
    // The canvas is inset by the paddings on every side: on an 800 by 600 stage it gets the
    // rectangle at (20, 12), 760 by 576.
    if (canvas)
        canvas->setGeometry(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding));
}

void EditorStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCanvas();
}

} // namespace corvia
