#pragma once

#include <QWidget>

namespace InterfaceComponents {

// A capsule in the glass look of the glass buttons that floats above a page: the operation
// status, badges on photo cards and the editor's drop highlight sit on one. It adds no inset or
// size of its own; the content it wraps is inset and sized by the caller.
class FloatingCapsule : public QWidget {
    Q_OBJECT
public:
    explicit FloatingCapsule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Wraps `content` in a floating capsule that fits it exactly.
FloatingCapsule* floatingCapsule(QWidget* content);

} // namespace InterfaceComponents
