/*
 * Builds grouped forms. HalcyraForm is a scroll area that scrolls only vertically; its content
 * layout holds sections above a trailing stretch. Each HalcyraFormSection stacks an optional
 * header, a card of rows and an optional footer. The card stays hidden until the first row is
 * added, so a section with only a header or footer draws no empty box. FormCard paints its rounded
 * fill and edge from the palette and draws a hairline above each visible row after the first.
 */
#include "HalcyraForm.h"

#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace HalcyraUI {

using namespace HalcyraFormMetrics;

namespace {

// The rounded background of a section's rows, with hairlines between them.
class FormCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // Inset by half a pixel so the 1-pixel edge falls on pixel centres and is not clipped at
        // the widget's bounds.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
        painter.fillPath(card, palette().color(QPalette::Base));
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(card);
        const auto* rows = layout();
        // Starting at index 1 puts lines only between rows, each at the top of a later row; hidden
        // rows get no line.
        for (int index = 1; rows && index < rows->count(); ++index) {
            const QWidget* row = rows->itemAt(index)->widget();
            if (!row || !row->isVisible())
                continue;
            const qreal y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(rowHorizontalPadding, y), QPointF(width() - rowHorizontalPadding, y));
        }
    }
};

} // namespace

QLabel* formText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* rowHolding(QWidget* child)
{
    // No parent yet: the row is reparented when a section's card layout takes it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return row;
}

HalcyraFormSection::HalcyraFormSection(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_card(new FormCard(this))
    , m_rows(new QVBoxLayout(m_card))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(headerSpacing);
    m_layout->addWidget(m_card);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_card->hide();
}

void HalcyraFormSection::setHeader(QWidget* header)
{
    // On the first call m_header is null and the delete does nothing; the new header goes in at
    // index 0, above the card.
    delete m_header;
    m_header = header;
    m_layout->insertWidget(0, header);
}

QLabel* HalcyraFormSection::setHeaderText(const QString& text)
{
    QLabel* label = formText(text);
    label->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::headline));
    setHeader(label);
    return label;
}

void HalcyraFormSection::addRow(QWidget* row)
{
    // The padding goes on the row's own margins, so its contents sit 12 in from the sides and 8
    // from top and bottom.
    row->setContentsMargins(rowHorizontalPadding, rowVerticalPadding, rowHorizontalPadding, rowVerticalPadding);
    m_rows->addWidget(row);
    m_card->show();
}

void HalcyraFormSection::setFooter(QWidget* footer)
{
    delete m_footer;
    m_footer = footer;
    // Appended after the card, so the footer comes last; a footer set earlier is deleted first.
    m_layout->addWidget(footer);
}

QLabel* HalcyraFormSection::setFooterText(const QString& text)
{
    QLabel* label = formText(text);
    label->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    InterfaceComponents::useSecondaryTextColor(label);
    setFooter(label);
    return label;
}

int HalcyraFormSection::rowCount() const
{
    // Counts every row added, whether it is shown or hidden.
    return m_rows->count();
}

HalcyraForm::HalcyraForm(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_sections(new QVBoxLayout(m_content))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sections->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    m_sections->setSpacing(sectionSpacing);
    // The stretch stays the layout's last item; addSection() relies on that position to insert
    // above it.
    m_sections->addStretch(1);
    setWidget(m_content);
    // Neither the content nor the viewport fills its background, so the parent's background shows
    // around the cards.
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void HalcyraForm::addSection(HalcyraFormSection* section)
{
    // Before the closing stretch, so sections stay at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
}

void HalcyraForm::clear()
{
    // Sections go later: the clear may come from a click on one of their own buttons.
    for (HalcyraFormSection* section : sections()) {
        // Taken out of the layout and hidden at once, so the form lays out without it right away,
        // while the object itself lives until the event loop deletes it.
        m_sections->removeWidget(section);
        section->hide();
        section->setParent(nullptr);
        section->deleteLater();
    }
}

QList<HalcyraFormSection*> HalcyraForm::sections() const
{
    QList<HalcyraFormSection*> found;
    // The trailing stretch has no widget, and qobject_cast of null gives null, so the stretch and
    // any other kind of widget are skipped.
    for (int index = 0; index < m_sections->count(); ++index)
        if (auto* section = qobject_cast<HalcyraFormSection*>(m_sections->itemAt(index)->widget()))
            found.append(section);
    return found;
}

} // namespace HalcyraUI
