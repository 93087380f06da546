#pragma once

class QWidget;

namespace corvia {

enum class TextStep { undo, redo };

// The text control that undo and redo requests go to while `focus` has the keyboard: a line
// edit, a text editor, a plain text editor, or the line edit inside a spin box; else null.
QWidget* textTarget(QWidget* focus);

// Sends the step to textTarget(focus) through its own undo() or redo(); false, and nothing sent,
// when no text control has the keyboard.
bool sendTextStep(QWidget* focus, TextStep step);

} // namespace corvia
