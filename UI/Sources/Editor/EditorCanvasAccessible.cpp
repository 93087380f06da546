/*
 * Gives the editor canvas its accessibility interface. A factory, registered once per process,
 * gives each EditorCanvas a Graphic element whose texts come from the canvas. Its actions call the
 * canvas's product steps, each of which sets the draft and commits it.
 */
#include "EditorCanvasAccessible.h"

#include "CanvasPlacement.h"
#include "EditorCanvas.h"

#include <mutex>

namespace corvia {

namespace {

QAccessibleInterface* canvasInterface(const QString&, QObject* object)
{
    // Returning null for any other object leaves that object to Qt's other factories.
    if (auto* canvas = qobject_cast<EditorCanvas*>(object))
        return new EditorCanvasAccessible(canvas);
    return nullptr;
}

} // namespace

EditorCanvasAccessible::EditorCanvasAccessible(EditorCanvas* canvas)
    : QAccessibleWidget(canvas, QAccessible::Graphic)
{
}

void EditorCanvasAccessible::install()
{
    static std::once_flag installed;
    // Each canvas calls install from its constructor, and call_once keeps the factory from being
    // registered more than once.
    std::call_once(installed, [] { QAccessible::installFactory(canvasInterface); });
}

EditorCanvas* EditorCanvasAccessible::canvas() const
{
    // The static cast holds because the factory builds this interface only for an EditorCanvas.
    return static_cast<EditorCanvas*>(widget());
}

QString EditorCanvasAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return canvas()->accessibilityLabel();
    case QAccessible::Value:
        return canvas()->accessibilityValue();
    case QAccessible::Description:
        return EditorCanvas::accessibilityHint();
    default:
        return QAccessibleWidget::text(kind);
    }
}

QStringList EditorCanvasAccessible::actionNames() const
{
    return { increaseAction(), decreaseAction(), moveLeftAction(), moveRightAction(), moveUpAction(), moveDownAction(),
        centerAction() };
}

void EditorCanvasAccessible::doAction(const QString& name)
{
    // Every action uses this same step, and a name that matches none of them does nothing.
    const double step = CanvasMetrics::accessibilityStep;
    EditorCanvas* target = canvas();
    if (name == increaseAction())
        target->resizeProduct(step);
    else if (name == decreaseAction())
        target->resizeProduct(-step);
    else if (name == moveLeftAction())
        target->moveProduct(-step, 0);
    else if (name == moveRightAction())
        target->moveProduct(step, 0);
    else if (name == moveUpAction())
        target->moveProduct(0, -step);
    else if (name == moveDownAction())
        target->moveProduct(0, step);
    else if (name == centerAction())
        target->centerProduct();
}

} // namespace corvia
