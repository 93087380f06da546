#pragma once

#include "PhotoWindowState.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <Qt>

class QPainter;

namespace corvia {

// What one photo card shows, read from the store and the window when the grid paints.
struct ProjectCardLook {
    QString name;
    bool selected = false;
    // The window is drawn as active and the grid holds keyboard focus.
    bool emphasized = false;
    bool needsAttention = false;
    // The thumbnail's last picture (null while none has loaded) and whether its load failed.
    QImage image;
    bool failed = false;
};

// How a photo card is drawn, without a widget of its own: the photo grid calls it for the cards
// in view only. A card is a square thumbnail on the checkerboard with rounded corners, a border
// that turns into the selection ring, the needs-attention badge in its bottom-left corner, and
// the photo's name on one line below; a selected name sits on a rounded plate of the selection
// colour. Every length is in device-independent pixels.
class ProjectCard {
public:
    static constexpr qreal stackSpacing = 8; // thumbnail to name
    static constexpr qreal cornerRadius = 16;
    static constexpr qreal selectedBorderWidth = 3;
    static constexpr qreal borderWidth = 1;
    static constexpr qreal borderOpacity = 0.06;
    static constexpr qreal badgePadding = 8; // around the badge's symbol, inside its capsule
    static constexpr qreal badgeInset = 8; // from the thumbnail's corner
    static constexpr qreal namePaddingX = 6;
    static constexpr qreal namePaddingY = 1;
    static constexpr qreal nameCornerRadius = 5;
    static constexpr int thumbnailDimension = 480; // pixels on the thumbnail's longer side

    static QString badgeToolTip()
    {
        return QStringLiteral("A clear subject could not be found. Open the photo to refine its edges.");
    }

    // The name's font: the subheadline style at semibold weight.
    static QFont nameFont();
    // The height of a card `width` wide: the square thumbnail, the spacing and the name line with
    // the room a selected name's plate needs, so that selecting never moves anything.
    static qreal height(qreal width);
    static QRectF thumbnailRect(const QRectF& card);
    // The badge's capsule in a card's rectangle (shown or not).
    static QRectF badgeRect(const QRectF& card);

    // The accent colour while emphasized, else the palette's inactive highlight.
    static QColor selectionColor(const QPalette& palette, bool emphasized);
    // White on the accent plate only; the primary text colour otherwise.
    static QColor nameColor(const QPalette& palette, bool selected, bool emphasized);
    // The name as one line: line breaks and tabs become spaces.
    static QString oneLine(const QString& name);

    static void paint(QPainter& painter, const QRectF& card, const ProjectCardLook& look, const QPalette& palette);
};

// The selection modifier of a click from the keys held now: Ctrl stands for Command and wins
// over Shift.
SelectionModifier selectionModifier(Qt::KeyboardModifiers modifiers);

} // namespace corvia
