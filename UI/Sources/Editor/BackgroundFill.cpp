/*
 * Draws and names the background swatches. paint picks one of three looks in order: an opaque
 * colour when color() gives one, the checkerboard for transparency, and otherwise a faint plate
 * with a centred symbol whose ring is blended to match the plate. The widget only stores its
 * background and calls the static paint over its whole rect. Other views can therefore paint the
 * same fill in any rectangle.
 */
#include "BackgroundFill.h"

#include "CanvasPainting.h"
#include "Checkerboard.h"
#include "EditorSymbols.h"
#include "TextStyle.h"

#include <QPainter>

namespace corvia {

QString photoBackgroundTitle(PhotoBackground background)
{
    switch (background) {
    case PhotoBackground::original:
        return QStringLiteral("Original");
    case PhotoBackground::transparent:
        return QStringLiteral("Transparent");
    case PhotoBackground::white:
        return QStringLiteral("White");
    case PhotoBackground::lilac:
        return QStringLiteral("Lilac");
    case PhotoBackground::peach:
        return QStringLiteral("Peach");
    case PhotoBackground::charcoal:
        return QStringLiteral("Charcoal");
    case PhotoBackground::image:
        return QStringLiteral("Photo");
    }
    // This is reached only for a value outside the enumerators, which gets an empty title.
    return {};
}

BackgroundFill::BackgroundFill(PhotoBackground background, QWidget* parent)
    : QWidget(parent)
    , m_background(background)
{
    // Only original and image have a label, so the colour swatches get an empty accessible name
    // here.
    setAccessibleName(symbolLabel(background));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

std::optional<QColor> BackgroundFill::color(PhotoBackground background)
{
    // The swatch shows the colours the renderer fills the canvas with; the original photo,
    // which the renderer backs with white, has a swatch of its own.
    if (background == PhotoBackground::original)
        return std::nullopt;
    return CanvasPainting::fillColor(background);
}

QString BackgroundFill::symbol(PhotoBackground background)
{
    if (background == PhotoBackground::original)
        return QStringLiteral("photo");
    if (background == PhotoBackground::image)
        return QStringLiteral("photo.badge.plus");
    return {};
}

QString BackgroundFill::symbolLabel(PhotoBackground background)
{
    if (background == PhotoBackground::original)
        return QStringLiteral("Original photo");
    if (background == PhotoBackground::image)
        return QStringLiteral("Photo background");
    return {};
}

void BackgroundFill::paint(QPainter& painter, const QRectF& area, PhotoBackground background, const QPalette& palette)
{
    // An empty area paints nothing.
    if (area.isEmpty())
        return;
    if (const std::optional<QColor> plain = color(background)) {
        painter.fillRect(area, *plain);
        return;
    }
    // This is reached only when color() gave no plain colour.
    if (background == PhotoBackground::transparent) {
        Checkerboard::paint(painter, area, checkerSquare, palette);
        return;
    }
    // What remains is drawn as a translucent plate with a symbol on it.
    QColor plate = palette.color(QPalette::WindowText);
    plate.setAlphaF(float(plateOpacity));
    painter.fillRect(area, plate);
    // The badge's ring must match what the plate looks like over the window behind it.
    QColor ring = palette.color(QPalette::Window);
    // Blends the window colour towards the plate by plateOpacity, which gives the colour a
    // translucent plate shows over an opaque window. With a white window, black text and 0.1, each
    // channel is 1 + (0 − 1) × 0.1 = 0.9.
    ring = QColor::fromRgbF(ring.redF() + (plate.redF() - ring.redF()) * plateOpacity,
        ring.greenF() + (plate.greenF() - ring.greenF()) * plateOpacity,
        ring.blueF() + (plate.blueF() - ring.blueF()) * plateOpacity);
    const QColor ink = InterfaceComponents::secondaryTextColor(palette);
    const QRectF glyph(area.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
    EditorSymbols::paint(painter, glyph, symbol(background), ink, ring);
}

void BackgroundFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_background, palette());
}

} // namespace corvia
