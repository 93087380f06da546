#pragma once

#include "EditorTool.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace corvia {

class PhotoWindowBinding;

// The row of the seven tool buttons at the top of the editor's inspector column, in the order of
// the tools. A button chooses its tool in the window state; the chosen tool's button is tinted
// and checked (the selected item for a screen reader), every other one is plain. It follows the
// window state by itself, so a tool chosen from the menu or by shortcut shows here too.
class ToolPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonSpacing = 2;
    static constexpr int symbolSide = 17;
    static constexpr int minimumButtonHeight = 32;
    static constexpr qreal cornerRadius = 9;
    static constexpr qreal selectedOpacity = 0.16;

    // The symbol a tool's button shows ("crop" for the canvas tool).
    static QString symbol(EditorTool tool);

    explicit ToolPalette(PhotoWindowBinding& window, QWidget* parent = nullptr);

    QToolButton* button(EditorTool tool) const;

private:
    void showTool();

    QPointer<PhotoWindowBinding> m_window;
    QList<QToolButton*> m_buttons;
};

} // namespace corvia
