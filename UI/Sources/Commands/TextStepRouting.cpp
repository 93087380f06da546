#include "TextStepRouting.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corvia {

QWidget* textTarget(QWidget* focus)
{
    if (!focus)
        return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    // A spin box keeps the keyboard itself and edits its text in a line edit of its own.
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focus))
        return spinBox->findChild<QLineEdit*>();
    return nullptr;
}

bool sendTextStep(QWidget* focus, TextStep step)
{
    QWidget* target = textTarget(focus);
    if (!target)
        return false;
    QMetaObject::invokeMethod(target, step == TextStep::undo ? "undo" : "redo");
    return true;
}

} // namespace corvia
