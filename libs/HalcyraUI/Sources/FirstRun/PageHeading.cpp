/*
 * Stacks a demi-bold title and an optional subtitle in the secondary text colour. Each is a
 * wrapped label inside BalancedLines, in a column capped at headingMaxWidth.
 */
#include "PageHeading.h"

#include "BalancedLines.h"
#include "HalcyraFirstRunMetrics.h"
#include "OnboardingPage.h"
#include "TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace HalcyraUI {

using namespace InterfaceComponents;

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
    m_title = wrappedLabel(title, titleFont, this);
    m_title->setObjectName(QStringLiteral("halcyra.firstRun.title"));
    layout->addWidget(new BalancedLines(m_title, this));

    // An empty subtitle creates no label, so subtitleLabel() stays null and the column holds only
    // the title.
    if (!subtitle.isEmpty()) {
        m_subtitle = wrappedLabel(subtitle, textStyleFont(TextStyle::body), this);
        // Without an identifier the subtitle's object name is reset to an empty one.
        m_subtitle->setObjectName(subtitleIdentifier.value_or(QString()));
        useSecondaryTextColor(m_subtitle);
        layout->addWidget(new BalancedLines(m_subtitle, this));
    }
}

} // namespace HalcyraUI
