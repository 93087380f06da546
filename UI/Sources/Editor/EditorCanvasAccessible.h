#pragma once

#include <QAccessibleWidget>

namespace corvia {

class EditorCanvas;

// The editor canvas as one accessibility element, whatever it shows inside: its label names the
// photo's look, its value the product's placement, its description the hint. Increase and
// decrease resize the product by 0.05; the named actions move it by 0.05 or centre it.
class EditorCanvasAccessible : public QAccessibleWidget {
public:
    explicit EditorCanvasAccessible(EditorCanvas* canvas);

    static QString moveLeftAction() { return QStringLiteral("Move left"); }
    static QString moveRightAction() { return QStringLiteral("Move right"); }
    static QString moveUpAction() { return QStringLiteral("Move up"); }
    static QString moveDownAction() { return QStringLiteral("Move down"); }
    static QString centerAction() { return QStringLiteral("Center"); }

    // Registers the factory that gives every EditorCanvas this interface; once per process.
    static void install();

    QString text(QAccessible::Text kind) const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Increase, decrease, then the named actions in their order.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    EditorCanvas* canvas() const;
};

} // namespace corvia
