/*
 * Lays out a grouped form section as a column of an optional header, a plate widget holding the
 * rows and a footer made on demand. The plate widget draws nothing itself; the section's
 * paintEvent draws the rounded base-coloured rectangle at the plate's geometry, so rows added with
 * addRow appear on it.
 */
#include "GroupedSection.h"

#include "TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace InterfaceComponents {

namespace {

QLabel* caption(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(textStyleFont(style));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // The side margins indent the captions by the plate padding, so their text lines up with the
    // rows.
    label->setContentsMargins(GroupedSection::captionIndent, 0, GroupedSection::captionIndent, 0);
    useSecondaryTextColor(label);
    return label;
}

} // namespace

GroupedSection::GroupedSection(const QString& header, QWidget* parent)
    : QWidget(parent)
    , m_plate(new QWidget(this))
    , m_rows(new QVBoxLayout(m_plate))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(captionGap);
    // An empty header adds no label, and header() then returns null.
    if (!header.isEmpty()) {
        m_header = caption(header, TextStyle::subheadline, this);
        QFont font = m_header->font();
        font.setWeight(QFont::DemiBold);
        m_header->setFont(font);
        m_column->addWidget(m_header);
    }
    m_rows->setContentsMargins(platePadding, platePadding, platePadding, platePadding);
    m_rows->setSpacing(rowSpacing);
    m_column->addWidget(m_plate);
}

void GroupedSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void GroupedSection::paintEvent(QPaintEvent*)
{
    // The plate is the palette's base colour with a faint edge, as grouped forms show rows.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(float(plateEdgeOpacity));
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Base));
    // Half-pixel insets put the 1 px edge on whole pixels inside the plate's geometry.
    painter.drawRoundedRect(QRectF(m_plate->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), plateRadius, plateRadius);
}

QLabel* GroupedSection::footer()
{
    if (!m_footer) {
        // Made once and appended to the column, so it sits under the plate; it starts with empty
        // text.
        m_footer = caption(QString(), TextStyle::footnote, this);
        m_column->addWidget(m_footer);
    }
    return m_footer;
}

} // namespace InterfaceComponents
