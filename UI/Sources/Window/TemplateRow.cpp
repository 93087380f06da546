/*
 * Paints one sidebar row for a template and makes it both a drop target and a source of a context
 * menu. The swatch and the name are painted rather than being widgets. The only child widget is
 * the new-photos mark, pushed right by a layout whose left margin reserves room for the swatch. A
 * TemplateDropTarget on the row reports hovers through setTargeted, and a right click builds a
 * TemplateMenu for the current template.
 */
#include "TemplateRow.h"

#include "BackgroundFill.h"
#include "LibrarySection.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"
#include "TemplateDropTarget.h"
#include "TemplateMenu.h"
#include "TemplateSymbols.h"
#include "TextStyle.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvia {

using namespace InterfaceComponents;

TemplateRow::TemplateRow(
    PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_window(&window)
    , m_template(photoTemplate)
    , m_mark(new TemplateSymbolView(QStringLiteral("sparkles"), markSize, secondaryTextColor(palette()), this))
{
    setAccessibleDescription(QStringLiteral("Drop photos here to give them this look."));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_mark->setToolTip(QStringLiteral("New photos use this template"));
    m_mark->setAccessibleName(QStringLiteral("Used for new photos"));
    m_mark->setFixedSize(markSize, markSize);
    m_mark->hide();
    auto* row = new QHBoxLayout(this);
    // The left margin covers padding, swatch and gap, so the stretch after it pushes the mark to
    // the right edge.
    row->setContentsMargins(
        horizontalPadding + swatchSide + spacing, verticalPadding, horizontalPadding, verticalPadding);
    row->addStretch(1);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_drop = new TemplateDropTarget(
        *this, store, window, [this] { return m_template.id; }, [this](bool targeted) { setTargeted(targeted); });
    setTemplate(photoTemplate);
}

TemplateRow::~TemplateRow() = default;

void TemplateRow::setTemplate(const PhotoTemplate& photoTemplate)
{
    m_template = photoTemplate;
    // The object name is the template section's identifier, so the row is found by the same id as
    // the template's page.
    setObjectName(LibrarySection::templatePage(m_template.id).identifier());
    setAccessibleName(m_template.name);
    update();
}

bool TemplateRow::isMarked() const
{
    // isHidden, not isVisible, so the answer does not depend on whether the row itself is on
    // screen.
    return !m_mark->isHidden();
}

void TemplateRow::setMarked(bool marked)
{
    m_mark->setVisible(marked);
}

QString TemplateRow::shownName() const
{
    // One line however the name was typed; what does not fit ends in an ellipsis.
    QString name = m_template.name;
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetrics(font()).elidedText(name, Qt::ElideRight, nameRect().width());
}

std::unique_ptr<TemplateMenu> TemplateRow::contextMenu()
{
    if (!m_store || !m_window)
        return nullptr;
    // Without a parent: the row may go away (its template deleted elsewhere) while the menu is up.
    return std::make_unique<TemplateMenu>(*m_store, *m_window, m_template, MenuPresentation::contextMenu);
}

QSize TemplateRow::sizeHint() const
{
    const int height = std::max(minimumHeight, fontMetrics().height() + 2 * verticalPadding);
    return QSize(
        horizontalPadding * 2 + swatchSide + spacing + fontMetrics().horizontalAdvance(m_template.name), height);
}

QSize TemplateRow::minimumSizeHint() const
{
    // Only padding and swatch: the name may elide down to nothing.
    return QSize(horizontalPadding * 2 + swatchSide, sizeHint().height());
}

QRectF TemplateRow::swatchRect() const
{
    return QRectF(horizontalPadding, (height() - swatchSide) / 2.0, swatchSide, swatchSide);
}

QRect TemplateRow::nameRect() const
{
    const int left = horizontalPadding + swatchSide + spacing;
    // The name stops one gap before the mark when the mark is shown and starts right of the name's
    // left edge; otherwise it runs to the right padding. The width is floored at 0 for very narrow
    // rows.
    const int right = isMarked() && m_mark->x() > left ? m_mark->x() - spacing : width() - horizontalPadding;
    return QRect(left, 0, std::max(0, right - left), height());
}

void TemplateRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover tint is painted first, so the swatch and the name sit on top of it.
    if (m_targeted) {
        QColor tint = tintColor(palette());
        tint.setAlphaF(targetOpacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), targetCornerRadius, targetCornerRadius);
    }

    const QRectF swatch = swatchRect();
    QPainterPath clip;
    clip.addRoundedRect(swatch, swatchCornerRadius, swatchCornerRadius);
    // save and restore keep the swatch's clip from cutting off the edge line and the name painted
    // after it.
    painter.save();
    painter.setClipPath(clip);
    BackgroundFill::paint(painter, swatch, m_template.recipe.background, palette());
    painter.restore();
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(swatchEdgeOpacity);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // Stroked inside its edge: the line's centre sits half a point in.
    painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), swatchCornerRadius - 0.5, swatchCornerRadius - 0.5);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, shownName());
}

void TemplateRow::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<TemplateMenu> menu = contextMenu();
    if (!menu)
        return;
    // The row gives up ownership. The attribute asks Qt to delete the menu once it closes, and
    // popup returns at once.
    TemplateMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

void TemplateRow::setTargeted(bool targeted)
{
    m_targeted = targeted;
    update();
}

} // namespace corvia
