#pragma once

#include "CanvasPreset.h"
#include "ChoiceGrid.h"

#include <QAbstractButton>

#include <functional>

namespace corvia {

// One canvas preset in the shape row: the outline of the preset's shape (a dashed square for a
// custom size) over its title and ratio, tinted and backed by a soft accent plate when selected.
// Its accessible name is the title and ratio ("Story, 9:16"), or just "Custom".
class ShapeTile : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal iconSide = 26;
    static constexpr qreal outlineRadius = 3;
    static constexpr qreal outlineWidth = 1.75;
    static constexpr qreal customSymbolSize = 22;
    static constexpr int rowGap = 4;
    static constexpr int minimumTileWidth = 66;
    static constexpr int minimumTileHeight = 72;
    static constexpr qreal plateRadius = 14;
    static constexpr qreal plateOpacity = 0.14;

    ShapeTile(CanvasPreset preset, bool isSelected, QWidget* parent = nullptr);

    CanvasPreset preset() const { return m_preset; }
    bool isSelected() const { return isChecked(); }

    // The preset's outline within an icon frame of iconSide × iconSide at the origin: the
    // canvas's aspect ratio, as large as fits, centred. Empty for a custom size.
    static QRectF outlineRect(CanvasPreset preset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Clicking reports the preset; what is selected is the picker's owner's to say.
    void nextCheckState() override { }
    bool hitButton(const QPoint& pos) const override;

private:
    QFont titleFont() const;
    QFont ratioFont() const;
    int contentHeight() const;

    CanvasPreset m_preset;
};

// The row of canvas presets, one tile per preset in their fixed order. Clicking a tile calls
// `choose` with its preset and changes nothing else; the owner shows its choice through
// setSelection, which plays the selection feedback when the selected preset changes.
class ShapePicker : public ChoiceRow {
    Q_OBJECT

public:
    static constexpr double minimumTileCellWidth = 80;
    static constexpr double tileSpacing = 6;

    ShapePicker(CanvasPreset selection, std::function<void(CanvasPreset)> choose, QWidget* parent = nullptr);

    CanvasPreset selection() const { return m_selection; }
    void setSelection(CanvasPreset selection);

    ShapeTile* tile(CanvasPreset preset) const;

private:
    CanvasPreset m_selection;
    std::function<void(CanvasPreset)> m_choose;
    QList<ShapeTile*> m_tiles;
};

} // namespace corvia
