/*
 * Paints one photo card: a square thumbnail the card's width, clipped to rounded corners, then its
 * border, an optional warning badge and the one-line name below. height(width) adds the name line
 * to that square, so layout and painting agree. The colors depend on whether the card is selected
 * and whether the selection is emphasized. selectionModifier maps a click's keyboard modifiers to
 * the window state's click kinds.
 */
#include "ProjectCard.h"

#include "GlassButtonStyle.h"
#include "ProjectThumbnail.h"
#include "SystemSymbol.h"
#include "TextStyle.h"
#include "WarningColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvia {

namespace {

// The badge's symbol is as tall as a capital of the subheadline text with its ascent, the size
// the text style gives its symbols.
constexpr qreal badgeSymbolSize = 14;

QPainterPath roundedSquare(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintBadge(QPainter& painter, const QRectF& capsule, const QPalette& palette)
{
    InterfaceComponents::paintGlassCapsule(painter, capsule, palette);
    // The 14-by-14 symbol is centered in the capsule.
    QRectF symbol(0, 0, badgeSymbolSize, badgeSymbolSize);
    symbol.moveCenter(capsule.center());
    // The symbol's mark is cut out of its triangle; white under the cut-out gives the white mark
    // on the orange triangle. The block stays inside the triangle's sides.
    const QRectF mark(symbol.left() + symbol.width() * 0.43, symbol.top() + symbol.height() * 0.33,
        symbol.width() * 0.14, symbol.height() * 0.5);
    painter.fillRect(mark, Qt::white);
    InterfaceComponents::SystemSymbol::paint(painter, symbol, QStringLiteral("exclamationmark.triangle.fill"),
        warningColor(), InterfaceComponents::SystemSymbol::Weight::semibold);
}

} // namespace

QFont ProjectCard::nameFont()
{
    QFont font = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::subheadline);
    font.setWeight(QFont::DemiBold);
    return font;
}

qreal ProjectCard::height(qreal width)
{
    // The square thumbnail, the gap, then the name's font line height plus its vertical padding.
    // The selected plate has this same height.
    return width + stackSpacing + QFontMetricsF(nameFont()).height() + 2 * namePaddingY;
}

QRectF ProjectCard::thumbnailRect(const QRectF& card)
{
    return QRectF(card.topLeft(), QSizeF(card.width(), card.width()));
}

QRectF ProjectCard::badgeRect(const QRectF& card)
{
    const QRectF thumbnail = thumbnailRect(card);
    // The badge is the symbol plus padding on both sides. It sits in the thumbnail's bottom-left
    // corner, `badgeInset` from both edges.
    const qreal side = badgeSymbolSize + 2 * badgePadding;
    return QRectF(thumbnail.left() + badgeInset, thumbnail.bottom() - badgeInset - side, side, side);
}

QColor ProjectCard::selectionColor(const QPalette& palette, bool emphasized)
{
    if (emphasized) {
        // The tint is taken from a copy set to the Active group, so an emphasized selection gets
        // the active color whichever group the given palette currently holds.
        QPalette active = palette;
        active.setCurrentColorGroup(QPalette::Active);
        return InterfaceComponents::tintColor(active);
    }
    return palette.color(QPalette::Inactive, QPalette::Highlight);
}

QColor ProjectCard::nameColor(const QPalette& palette, bool selected, bool emphasized)
{
    // White is used only on the tinted plate of an emphasized selection; every other case uses the
    // window text color.
    if (selected && emphasized)
        return Qt::white;
    return palette.color(QPalette::WindowText);
}

QString ProjectCard::oneLine(const QString& name)
{
    QString line = name;
    // Each line break, paragraph separator or tab becomes a space, so the name draws and elides as
    // one line and keeps its length.
    for (QChar& character : line)
        if (character == u'\n' || character == u'\r' || character == u'\t' || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator)
            character = u' ';
    return line;
}

void ProjectCard::paint(QPainter& painter, const QRectF& card, const ProjectCardLook& look, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF thumbnail = thumbnailRect(card);
    const QColor selection = selectionColor(palette, look.emphasized);

    // The inner save limits the clip to the thumbnail, so the border and name are not clipped.
    painter.save();
    painter.setClipPath(roundedSquare(thumbnail, cornerRadius));
    ProjectThumbnail::paint(painter, thumbnail, look.image, look.failed, palette);
    painter.restore();

    // The border lies inside the thumbnail's edge.
    const qreal lineWidth = look.selected ? selectedBorderWidth : borderWidth;
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(float(borderOpacity));
    painter.setPen(QPen(look.selected ? selection : line, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centered on its path, so moving the path in by half the pen width keeps the
    // whole line inside the thumbnail. Reducing the radius by the same amount keeps the corners
    // concentric.
    const qreal inset = lineWidth / 2;
    painter.drawRoundedRect(
        thumbnail.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);

    if (look.needsAttention)
        paintBadge(painter, badgeRect(card), palette);

    const QFont font = nameFont();
    const QFontMetricsF metrics(font);
    // Unselected names have no side padding, so their text lines up with the card's left edge.
    const qreal padding = look.selected ? namePaddingX : 0;
    const QString name = metrics.elidedText(oneLine(look.name), Qt::ElideRight, card.width() - 2 * padding);
    // The plate is only as wide as the elided name plus padding, so the selection color hugs the
    // text rather than spanning the card.
    const QRectF plate(card.left(), thumbnail.bottom() + stackSpacing, metrics.horizontalAdvance(name) + 2 * padding,
        metrics.height() + 2 * namePaddingY);
    if (look.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(selection);
        painter.drawRoundedRect(plate, nameCornerRadius, nameCornerRadius);
    }
    painter.setFont(font);
    painter.setPen(nameColor(palette, look.selected, look.emphasized));
    painter.drawText(plate.adjusted(padding, namePaddingY, -padding, -namePaddingY),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.restore();
}

SelectionModifier selectionModifier(Qt::KeyboardModifiers modifiers)
{
    // Control is tested first, so Control with Shift counts as a command click. On macOS, Qt
    // reports the Command key as ControlModifier by default.
    if (modifiers & Qt::ControlModifier)
        return SelectionModifier::command;
    if (modifiers & Qt::ShiftModifier)
        return SelectionModifier::shift;
    return SelectionModifier::plain;
}

} // namespace corvia
