#include "AppText.h"

#include "HalcyraForm.h"
#include "TextStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

using InterfaceComponents::TextStyle;
using InterfaceComponents::textStyleFont;

AppText::AppText(const QString& name, const QString& summary, const QString& detail, std::optional<int> summaryLines,
    QWidget* parent)
    : QWidget(parent)
    , m_name(formText(name, this))
    , m_summary(formText(summary, this))
    , m_detail(formText(detail, this))
    , m_summaryLines(summaryLines)
{
    QFont nameFont = textStyleFont(TextStyle::body);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    m_summary->setFont(textStyleFont(TextStyle::subheadline));
    m_detail->setFont(textStyleFont(TextStyle::footnote));
    // Cut from the bottom: a capped label would otherwise centre its text and lose both ends.
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InterfaceComponents::useSecondaryTextColor(m_summary);
    InterfaceComponents::useSecondaryTextColor(m_detail);
    m_name->setObjectName(QStringLiteral("halcyra.apps.name"));
    m_summary->setObjectName(QStringLiteral("halcyra.apps.summary"));
    m_detail->setObjectName(QStringLiteral("halcyra.apps.detail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTextMetrics::lineSpacing);
    layout->addWidget(m_name);
    layout->addWidget(m_summary);
    layout->addWidget(m_detail);
    limitSummary();
}

void AppText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        limitSummary();
    QWidget::changeEvent(event);
}

void AppText::limitSummary()
{
    // A wrapped label has no line limit of its own: its height is capped at the lines allowed,
    // and the rest of a longer summary stays out of view.
    if (m_summaryLines)
        m_summary->setMaximumHeight(QFontMetrics(m_summary->font()).lineSpacing() * *m_summaryLines);
    else
        m_summary->setMaximumHeight(QWIDGETSIZE_MAX);
}

} // namespace HalcyraUI
