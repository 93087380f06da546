#pragma once

#include "EditorTool.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace corvia {

class EditorSession;
class PhotoStore;
class PhotoWindowBinding;

// What every tool's inspector may be built from: the store, the photo's editing session, the
// photo's id and the window state (the brush tools' radius and the edge brush's mode).
struct ToolInspectorContext {
    PhotoStore& store;
    std::shared_ptr<EditorSession> session;
    QUuid projectId;
    PhotoWindowBinding& window;
};

// The inspector of the chosen tool, in a vertically scrolling column under the tool palette. A
// tool change builds a fresh inspector (deleting the last one), so pickers, sheets and
// selections start from their initial state every time and the column is scrolled to the top.
// It gives the Edges inspector the step that removes a plain backdrop: queued on the session,
// which starts the store's operation when the step's turn comes, without committing the draft
// first. Retouch gets a removal that does nothing.
//
// With `FillHeight::fills` the column takes whatever height it is offered. Otherwise it is
// fixedHeight() high: 172 at the standard text size, growing with the application's font
// against the desktop's standard font, and never more than 300.
class ToolInspector : public QWidget {
    Q_OBJECT
public:
    enum class FillHeight { fills, fixed };

    static constexpr int verticalPadding = 6;
    static constexpr qreal standardHeight = 172;
    static constexpr int maximumFixedHeight = 300;

    // The fixed column height for a text size `scale` times the standard one.
    static int fixedHeight(qreal scale);
    // The application font's size against the desktop's standard font.
    static qreal textScale();

    ToolInspector(ToolInspectorContext context, EditorTool tool, FillHeight fillHeight, QWidget* parent = nullptr);
    ~ToolInspector() override;

    EditorTool tool() const { return m_tool; }
    // Shows the inspector of `tool`, built afresh; the same tool keeps the one shown.
    void setTool(EditorTool tool);

    // The inspector shown, of the type its tool's table entry names.
    QWidget* inspector() const { return m_inspector; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The Edges inspector's plain-backdrop removal: queues the step on the session.
    void removePlainBackdrop();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeInspector(EditorTool tool);
    void applyHeight();

    ToolInspectorContext m_context;
    EditorTool m_tool;
    FillHeight m_fillHeight;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_inspector;
};

} // namespace corvia
