#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <functional>

class QPainter;
class QRectF;

namespace corvia {

// A round swatch over a one-line title, for a choice whose look is a colour or a picture (the
// background inspector's colours and images). The swatch has a faint edge so that a light colour
// still shows against the panel, and the selected one carries an accent ring around it. The
// title speaks for the whole label; the swatch itself is decoration. The whole rectangle takes
// clicks; `clicked` reports them, and the owner decides what is selected.
class SwatchLabel : public QAbstractButton {
    Q_OBJECT

public:
    // Paints the swatch's content into the given square; the painter is already clipped to the
    // circle.
    using Fill = std::function<void(QPainter&, const QRectF&)>;
    static Fill colorFill(const QColor& color);
    // The image scaled to cover the circle, its middle kept.
    static Fill imageFill(const QImage& image);
    // A symbol ("photo", "plus.circle.fill", ...) over a plain background.
    static Fill symbolFill(const QString& symbol, const QColor& symbolColor, const QColor& background);

    static constexpr qreal swatchSide = 44;
    static constexpr qreal ringPadding = 3;
    static constexpr qreal ringWidth = 2.5;
    static constexpr qreal edgeWidth = 1;
    static constexpr qreal edgeOpacity = 0.14;
    static constexpr int titleGap = 5;
    static constexpr int minimumLabelWidth = 60;
    static constexpr int sidePadding = 4;

    SwatchLabel(const QString& title, bool isSelected, Fill fill, QWidget* parent = nullptr);

    QString title() const { return text(); }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    // The swatch with its ring, in widget coordinates.
    QRectF swatchRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click reports itself but never changes the selection: that is the owner's to set.
    void nextCheckState() override { }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    Fill m_fill;
};

} // namespace corvia
