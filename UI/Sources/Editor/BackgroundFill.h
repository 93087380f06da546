#pragma once

#include "PhotoBackground.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QRectF;

namespace corvia {

// The title a background goes by in swatches and menus ("Original", ..., "Photo").
QString photoBackgroundTitle(PhotoBackground background);

// The look of one background as a swatch: a plain colour, the checkerboard of transparency, or
// for the original photo and a picture of the user's own a faint neutral plate with a centred
// symbol. It fills whatever space it is given; the swatch row clips it to a circle. The
// template page, the sidebar and the batch controls show template backgrounds with it too.
class BackgroundFill : public QWidget {
    Q_OBJECT

public:
    // The checkerboard's cells, and the symbol's side (drawn the way a 17-point medium glyph
    // sits in the swatch).
    static constexpr qreal checkerSquare = 8;
    static constexpr qreal symbolSide = 20;
    // The system's quaternary label colour: the text colour, barely there.
    static constexpr qreal plateOpacity = 0.1;

    explicit BackgroundFill(PhotoBackground background, QWidget* parent = nullptr);

    PhotoBackground background() const { return m_background; }

    // Paints the fill of `background` over `area` in the colours of `palette`. The plain colours
    // are opaque sRGB values whatever the palette.
    static void paint(QPainter& painter, const QRectF& area, PhotoBackground background, const QPalette& palette);

    // The opaque colour of a plain colour background; none for original, transparent and image.
    static std::optional<QColor> color(PhotoBackground background);
    // The symbol shown on the fill and the label a screen reader speaks for it ("Original
    // photo", "Photo background"); empty for the backgrounds without one.
    static QString symbol(PhotoBackground background);
    static QString symbolLabel(PhotoBackground background);

    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoBackground m_background;
};

} // namespace corvia
