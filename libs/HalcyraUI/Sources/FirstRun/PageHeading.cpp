#include "PageHeading.h"

#include "BalancedLines.h"
#include "HalcyraFirstRunMetrics.h"
#include "TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

using namespace InterfaceComponents;

namespace {

QLabel* centredText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

} // namespace

PageHeading::PageHeading(
    const QString& title, const QString& subtitle, const std::optional<QString>& subtitleIdentifier, QWidget* parent)
    : QWidget(parent)
{
    using namespace HalcyraFirstRunMetrics;
    setMaximumWidth(headingMaxWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headingSpacing);

    QFont titleFont = textStyleFont(TextStyle::title);
    titleFont.setWeight(QFont::DemiBold);
    m_title = centredText(title, titleFont, this);
    m_title->setObjectName(QStringLiteral("halcyra.firstRun.title"));
    layout->addWidget(new BalancedLines(m_title, this));

    if (!subtitle.isEmpty()) {
        m_subtitle = centredText(subtitle, textStyleFont(TextStyle::body), this);
        m_subtitle->setObjectName(subtitleIdentifier.value_or(QString()));
        useSecondaryTextColor(m_subtitle);
        layout->addWidget(new BalancedLines(m_subtitle, this));
    }
}

} // namespace HalcyraUI
