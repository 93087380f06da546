/*
 * Paints one SystemSymbol in a glyph-sized square centred in the widget. It repaints on palette or
 * layout-direction changes, since the default tint and the mirroring of directional symbols depend
 * on them.
 */
#include "SymbolView.h"

#include "TextStyle.h"

#include <QEvent>
#include <QPainter>

namespace InterfaceComponents {

SymbolView::SymbolView(
    const QString& name, int glyphSize, std::optional<QColor> color, SystemSymbol::Weight weight, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_glyphSize(glyphSize)
    , m_color(color)
    , m_weight(weight)
{
    setFocusPolicy(Qt::NoFocus);
    // Mouse events go to whatever lies beneath the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SymbolView::effectiveColor() const
{
    // Evaluated at each paint, so an unset colour tracks the palette's current highlight.
    return m_color.value_or(tintColor(palette()));
}

QSize SymbolView::sizeHint() const
{
    return QSize(m_glyphSize, m_glyphSize);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF glyph(QPointF(0, 0), QSizeF(m_glyphSize, m_glyphSize));
    SystemSymbol::paint(painter, glyph.translated(rect().center() - glyph.center() + QPointF(0.5, 0.5)), m_name,
        effectiveColor(), m_weight, layoutDirection());
}

void SymbolView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace InterfaceComponents
