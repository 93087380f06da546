#pragma once

#include <QWidget>

namespace InterfaceComponents {

class FadeTransition;

// The highlight laid over a drop target while something is dragged over it: a rounded area
// tinted with the accent colour and outlined by a dashed line, with the title and a plus symbol
// on a floating capsule in its middle. It fades in and out, lets every mouse event through and
// is decoration only.
class DropHighlight : public QWidget {
    Q_OBJECT
public:
    DropHighlight(const QString& title, qreal cornerRadius, QWidget* parent = nullptr);

    static constexpr qreal fillOpacity = 0.12;
    static constexpr qreal outlineWidth = 3;
    static constexpr qreal dashLength = 10;
    static constexpr qreal gapLength = 6;
    static constexpr int labelHorizontalInset = 16;
    static constexpr int labelVerticalInset = 10;

    // Fades the highlight in or out.
    void setShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    FadeTransition* m_fade;
};

} // namespace InterfaceComponents
