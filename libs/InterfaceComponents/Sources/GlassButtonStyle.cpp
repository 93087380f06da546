/*
 * Implements the shared proxy style that paints the looks of ButtonStyles.h, and the glass capsule
 * used by floating views. Every override first asks lookOf for the widget's look and passes
 * standard widgets straight to the base style; styled buttons get their panel from paintPanel,
 * their label colour from tintLabel and their size from the metrics table. paintSheet is the one
 * drawing routine for glass and filled sheets, shared by buttons and paintGlassCapsule, and
 * panelShape gives the outline for every pass so that shadow, fill, edge and rim line up.
 */
#include "GlassButtonStyle.h"

#include "ButtonStyles.h"
#include "TextStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>

namespace InterfaceComponents {

namespace {

struct Metrics {
    int minimumHeight;
    int horizontalPadding;
};

Metrics metrics(ControlSize size)
{
    // Large controls are at least 34 px tall with 18 px of side padding; regular ones 28 px and 14
    // px.
    return size == ControlSize::large ? Metrics { 34, 18 } : Metrics { 28, 14 };
}

// The button's look, or `standard` when the widget is not a button styled by us.
ButtonLook lookOf(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button ? buttonLook(button) : ButtonLook::standard;
}

bool isFilled(ButtonLook look)
{
    return look == ButtonLook::prominentGlass || look == ButtonLook::borderedProminent;
}

// The bordered prominent look always gets a 7 px rounded rectangle and ignores the border shape;
// the default look lets callers that pass only a shape get a capsule or a circle.
QPainterPath panelShape(const QRectF& bounds, ButtonBorderShape shape, ButtonLook look = ButtonLook::glass)
{
    QPainterPath path;
    if (look == ButtonLook::borderedProminent) {
        path.addRoundedRect(bounds, 7, 7);
    } else if (shape == ButtonBorderShape::circle) {
        // The circle takes the shorter side and is centred, so a wide rectangle still yields a
        // round shape.
        const qreal side = qMin(bounds.width(), bounds.height());
        path.addEllipse(QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side));
    } else {
        // A radius of half the height makes the ends fully round: a 28 px tall rectangle gets a
        // radius of 14.
        const qreal radius = bounds.height() / 2;
        path.addRoundedRect(bounds, radius, radius);
    }
    return path;
}

struct SheetState {
    bool enabled = true;
    bool pressed = false;
    bool hovered = false;
};

// Draws a glass or prominent sheet in `bounds`. The glass is a translucent white sheet with a
// light rim on top and a soft shadow, so it reads as glass on any window colour; the prominent
// kind is filled with the accent colour instead.
void paintSheet(QPainter* painter, const QRectF& bounds, ButtonBorderShape shape, ButtonLook look,
    const QPalette& palette, SheetState state)
{
    // A window lightness below 128 counts as dark and selects the dark variant of every alpha
    // below.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const bool pressed = state.pressed;
    // Hover is ignored on disabled buttons, so they never brighten.
    const bool hovered = state.hovered && state.enabled;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled sheet is drawn at half opacity as a whole, shadow included.
    if (!state.enabled)
        painter->setOpacity(0.5);

    // Shadow first, offset downwards, so the panel sits above the window.
    painter->setPen(Qt::NoPen);
    // Two stacked copies: step 1 is offset 0.75 px with alpha 40 (22 on light windows), step 2 is
    // offset 1.5 px with integer division halving the alpha to 20 (11).
    for (int step = 1; step <= 2; ++step) {
        painter->setBrush(QColor(0, 0, 0, dark ? 40 / step : 22 / step));
        painter->drawPath(panelShape(bounds.translated(0, step * 0.75), shape, look));
    }

    const QPainterPath panel = panelShape(bounds, shape, look);
    QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
    QColor rim;
    if (isFilled(look)) {
        QColor tint = tintColor(palette);
        if (hovered)
            tint = tint.lighter(108);
        if (pressed)
            tint = tint.darker(112);
        // Prominent glass lightens its top to 118% against 106% for bordered prominent, starting
        // from a tint that hover and press have already shifted.
        fill.setColorAt(0, look == ButtonLook::prominentGlass ? tint.lighter(118) : tint.lighter(106));
        fill.setColorAt(1, tint);
        rim = QColor(255, 255, 255, look == ButtonLook::prominentGlass ? 90 : 40);
    } else {
        // White alpha levels for glass: on a light window 215 at the top to 170 at the bottom, 235
        // to 200 when hovered; dark windows use far lower levels.
        const int top = dark ? (hovered ? 64 : 46) : (hovered ? 235 : 215);
        const int bottom = dark ? (hovered ? 40 : 26) : (hovered ? 200 : 170);
        fill.setColorAt(0, QColor(255, 255, 255, top));
        fill.setColorAt(1, QColor(255, 255, 255, bottom));
        rim = QColor(255, 255, 255, dark ? 70 : 255);
    }
    painter->setBrush(fill);
    painter->drawPath(panel);
    // Only plain glass gets a press overlay; the filled looks have already darkened their tint.
    if (pressed && look == ButtonLook::glass) {
        painter->setBrush(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 22));
        painter->drawPath(panel);
    }

    // The outer edge, then a bright rim along the upper half that makes the sheet look lit.
    painter->setBrush(Qt::NoBrush);
    // Filled looks take their edge from the unshifted tint, so the border does not change with
    // hover or press.
    const QColor edge
        = isFilled(look) ? tintColor(palette).darker(125) : (dark ? QColor(255, 255, 255, 48) : QColor(0, 0, 0, 34));
    painter->setPen(QPen(edge, 1));
    painter->drawPath(panel);
    QLinearGradient rimFade(bounds.topLeft(), bounds.bottomLeft());
    rimFade.setColorAt(0, rim);
    // The rim fades out by the middle, so only the upper half looks lit.
    rimFade.setColorAt(0.5, Qt::transparent);
    painter->setPen(QPen(QBrush(rimFade), 1));
    // Drawn 1 px inside the outer edge so the rim does not overlap that stroke.
    painter->drawPath(panelShape(bounds.adjusted(1, 1, -1, -1), shape, look));
    painter->restore();
}

// Draws the capsule (or circle) behind a glass or prominent glass button.
void paintPanel(QPainter* painter, const QStyleOption* option, const QAbstractButton* button, ButtonLook look)
{
    // Borderless buttons get no panel, only their tinted label.
    if (look != ButtonLook::glass && !isFilled(look))
        return;
    // Sunken and checked both count as pressed, so a checked button keeps its pressed look.
    const SheetState state { bool(option->state & QStyle::State_Enabled),
        bool(option->state & (QStyle::State_Sunken | QStyle::State_On)),
        bool(option->state & QStyle::State_MouseOver) };
    // The 2 px bottom inset leaves room for the shadow, whose lowest copy is offset 1.5 px down.
    paintSheet(
        painter, QRectF(option->rect).adjusted(1.5, 1, -1.5, -2), borderShape(button), look, option->palette, state);
}

void tintLabel(QStyleOption& option, const QAbstractButton* button)
{
    const QColor color = labelColor(button);
    // Setting all three text roles makes the label colour hold whichever of them the base style
    // reads.
    for (QPalette::ColorRole role : { QPalette::ButtonText, QPalette::WindowText, QPalette::Text })
        option.palette.setColor(role, color);
}

} // namespace

void paintGlassCapsule(QPainter& painter, const QRectF& bounds, const QPalette& palette)
{
    // The default SheetState is enabled, not pressed and not hovered.
    paintSheet(&painter, bounds, ButtonBorderShape::capsule, ButtonLook::glass, palette, {});
}

GlassButtonStyle::GlassButtonStyle()
    : QProxyStyle(nullptr)
{
}

GlassButtonStyle* GlassButtonStyle::shared()
{
    // The QPointer clears itself if the application object deletes the instance, so a later call
    // makes a new one.
    static QPointer<GlassButtonStyle> instance;
    if (!instance) {
        instance = new GlassButtonStyle;
        instance->setParent(qApp);
    }
    return instance;
}

void GlassButtonStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const ButtonLook look = lookOf(widget);
    if (look == ButtonLook::standard) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // lookOf returns a non-standard look only for a QAbstractButton, so this cast holds.
    const auto* button = static_cast<const QAbstractButton*>(widget);
    switch (element) {
    case PE_PanelButtonTool:
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel:
        paintPanel(painter, option, button, look);
        return;
    case PE_FrameFocusRect: {
        // A ring around the whole control in the accent colour, following its shape.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor ring = tintColor(option->palette);
        ring.setAlphaF(0.55f);
        painter->setPen(QPen(ring, 2));
        painter->setBrush(Qt::NoBrush);
        // Uses the widget's whole rect with its own insets instead of option->rect, so the ring
        // surrounds the panel.
        painter->drawPath(panelShape(QRectF(widget->rect()).adjusted(1, 0.5, -1, -1.5), borderShape(button), look));
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void GlassButtonStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const ButtonLook look = lookOf(widget);
    if (look == ButtonLook::standard) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = static_cast<const QAbstractButton*>(widget);
    switch (element) {
    case CE_PushButtonBevel:
        paintPanel(painter, option, button, look);
        return;
    case CE_PushButtonLabel:
        // The label is drawn by the base style from a copy of the option whose palette carries the
        // label colour; an option of another type falls through to the base style unchanged.
        if (const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton tinted = *buttonOption;
            tintLabel(tinted, button);
            QProxyStyle::drawControl(element, &tinted, painter, widget);
            return;
        }
        break;
    case CE_ToolButtonLabel:
        if (const auto* toolOption = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton tinted = *toolOption;
            tintLabel(tinted, button);
            QProxyStyle::drawControl(element, &tinted, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize GlassButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const ButtonLook look = lookOf(widget);
    // Only push and tool button sizes change; any other contents type of a styled button keeps the
    // base size.
    if (look == ButtonLook::standard || (type != CT_PushButton && type != CT_ToolButton))
        return QProxyStyle::sizeFromContents(type, option, size, widget);

    const auto* button = static_cast<const QAbstractButton*>(widget);
    const Metrics m = metrics(controlSize(widget));
    if (look == ButtonLook::borderless) {
        // Borderless buttons take only the room of their label plus a little air.
        return QSize(size.width() + 8, qMax(size.height() + 4, m.minimumHeight - 6));
    }
    // Glass and filled buttons add 10 px of height but never go below the minimum: a 16 px label
    // on a regular button gives max(26, 28) = 28.
    const int height = qMax(size.height() + 10, m.minimumHeight);
    if (borderShape(button) == ButtonBorderShape::circle)
        return QSize(height, height);
    // A 60 px label on a regular button gives 60 + 2 × 14 = 88 px wide.
    return QSize(size.width() + 2 * m.horizontalPadding, height);
}

} // namespace InterfaceComponents
