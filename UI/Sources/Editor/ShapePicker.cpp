/*
 * Draws the canvas-preset tiles and lines them up in a choice row. A ShapeTile paints its plate,
 * focus ring, outline or dashed symbol, title and ratio in one vertical stack. That stack's height
 * is computed once and shared by sizeHint and paintEvent. Tiles never check themselves on click:
 * ShapePicker turns a click into a call to its choose callback, and only setSelection changes
 * which tile is checked.
 */
#include "ShapePicker.h"

#include "CanvasPresets.h"
#include "SensoryFeedback.h"
#include "TextStyle.h"

#include "RawValueEnum.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvia {

using InterfaceComponents::TextStyle;

namespace {

// A rounded square drawn in dashes: the symbol for a size of the user's own.
void paintDashedSquare(QPainter& painter, const QRectF& frame, qreal glyphSize, const QColor& color)
{
    // Stroke width, dash lengths and corner radius all scale from glyphSize; QPen dash lengths
    // count in pen widths, so the dashes grow with the stroke.
    const qreal side = glyphSize * 0.8;
    const QRectF square(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QPen pen(color, glyphSize / 13);
    pen.setDashPattern({ 2.2, 1.6 });
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square, side * 0.18, side * 0.18);
}

} // namespace

ShapeTile::ShapeTile(CanvasPreset preset, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("corvia.canvas.") + Platform::toString(preset));
    setText(canvasPresetTitle(preset));
    // Custom is named by its title alone; every other preset adds its ratio after a comma.
    setAccessibleName(preset == CanvasPreset::custom
            ? canvasPresetTitle(preset)
            : canvasPresetTitle(preset) + QStringLiteral(", ") + canvasPresetRatioText(preset));
    setCheckable(true);
    setChecked(isSelected);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Selection changes the title's weight and so its width; updateGeometry lets the row measure
    // the tile again.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

QRectF ShapeTile::outlineRect(CanvasPreset preset)
{
    const std::optional<PixelSize> canvas = canvasPresetSize(preset);
    // A preset without a size, or with a side of zero or less, gets an empty rectangle; this check
    // also keeps the division below from having a zero height.
    if (!canvas || canvas->width <= 0 || canvas->height <= 0)
        return {};
    const qreal ratio = qreal(canvas->width) / canvas->height;
    // The longer side fills iconSide: a 9:16 canvas gives ratio 0.5625, a shape of about 14.6 ×
    // 26, placed about 5.7 in from the left.
    const QSizeF shape = ratio >= 1 ? QSizeF(iconSide, iconSide / ratio) : QSizeF(iconSide * ratio, iconSide);
    return QRectF(QPointF((iconSide - shape.width()) / 2, (iconSide - shape.height()) / 2), shape);
}

QFont ShapeTile::titleFont() const
{
    QFont font = InterfaceComponents::textStyleFont(TextStyle::caption);
    font.setWeight(isSelected() ? QFont::DemiBold : QFont::Medium);
    return font;
}

QFont ShapeTile::ratioFont() const
{
    // Qt 6.4 cannot ask a font for tabular digits, so the ratio uses the fixed-pitch face.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(InterfaceComponents::textStyleFont(TextStyle::caption2).pixelSize());
    return font;
}

int ShapeTile::contentHeight() const
{
    return static_cast<int>(iconSide) + rowGap + QFontMetrics(titleFont()).height() + rowGap
        + QFontMetrics(ratioFont()).height();
}

QSize ShapeTile::sizeHint() const
{
    const int content = std::max({ static_cast<int>(iconSide), QFontMetrics(titleFont()).horizontalAdvance(text()),
        QFontMetrics(ratioFont()).horizontalAdvance(canvasPresetRatioText(m_preset)) });
    return QSize(std::max(minimumTileWidth, content), std::max(minimumTileHeight, contentHeight()));
}

bool ShapeTile::hitButton(const QPoint& pos) const
{
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), plateRadius, plateRadius);
    // Only clicks inside the rounded plate count, not those in its corners; the half-pixel offset
    // tests the centre of the clicked pixel.
    return plate.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ShapeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor tint = InterfaceComponents::tintColor(palette());
    const QColor ink = isSelected() ? tint : palette().color(group, QPalette::WindowText);

    if (isSelected()) {
        QColor plate = tint;
        plate.setAlphaF(float(plateOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), plateRadius, plateRadius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), plateRadius, plateRadius);
    }

    // The content is centred using the same height that sizeHint asked for, so any extra tile
    // height splits evenly above and below.
    const qreal top = (height() - contentHeight()) / 2.0;
    const QRectF frame(QPointF((width() - iconSide) / 2, top), QSizeF(iconSide, iconSide));
    if (m_preset == CanvasPreset::custom) {
        paintDashedSquare(painter, frame, customSymbolSize, ink);
    } else {
        // Stroked inside the shape's edge: the pen's centre line runs half a width in.
        const qreal inset = outlineWidth / 2;
        painter.setPen(QPen(ink, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same inset, so the stroke's outer edge keeps the outlineRadius
        // corner.
        painter.drawRoundedRect(
            outlineRect(m_preset).translated(frame.topLeft()).adjusted(inset, inset, -inset, -inset),
            outlineRadius - inset, outlineRadius - inset);
    }

    const QFont title = titleFont();
    const int titleHeight = QFontMetrics(title).height();
    // The title starts a row gap below the icon frame, rounded to whole pixels so the text rows
    // sit on pixel boundaries.
    int y = static_cast<int>(std::round(frame.bottom())) + rowGap;
    painter.setPen(ink);
    painter.setFont(title);
    painter.drawText(QRect(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop, text());
    y += titleHeight + rowGap;

    QColor secondary = ink;
    // The ratio is drawn at 72% of the ink's own opacity, so disabled or tinted ink stays
    // proportionally fainter.
    secondary.setAlphaF(0.72f * ink.alphaF());
    painter.setPen(secondary);
    painter.setFont(ratioFont());
    painter.drawText(QRect(0, y, width(), QFontMetrics(ratioFont()).height()), Qt::AlignHCenter | Qt::AlignTop,
        canvasPresetRatioText(m_preset));
}

ShapePicker::ShapePicker(CanvasPreset selection, std::function<void(CanvasPreset)> choose, QWidget* parent)
    : ChoiceRow(minimumTileCellWidth, tileSpacing, parent)
    , m_selection(selection)
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("corvia.shapes"));
    for (const CanvasPreset preset : Platform::allCases<CanvasPreset>()) {
        auto* tile = new ShapeTile(preset, preset == selection, this);
        connect(tile, &QAbstractButton::clicked, this, [this, preset] {
            // nextCheckState does nothing, so the click leaves the tile's check and m_selection as
            // they were until the owner calls setSelection.
            if (m_choose)
                m_choose(preset);
        });
        m_tiles.append(tile);
        addChoice(tile);
    }
}

void ShapePicker::setSelection(CanvasPreset selection)
{
    // An unchanged selection returns early, so re-applying the same choice plays no feedback.
    if (selection == m_selection)
        return;
    m_selection = selection;
    // Every tile is set, not just the old and new ones, so only the chosen preset's tile ends up
    // checked.
    for (ShapeTile* tile : m_tiles)
        tile->setChecked(tile->preset() == selection);
    InterfaceComponents::SensoryFeedback::current().selectionChanged();
}

ShapeTile* ShapePicker::tile(CanvasPreset preset) const
{
    for (ShapeTile* tile : m_tiles) {
        if (tile->preset() == preset)
            return tile;
    }
    return nullptr;
}

} // namespace corvia
