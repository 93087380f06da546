/*
 * Wraps one content widget in a BalancedLinesLayout that this widget owns.
 */
#include "BalancedLines.h"

#include "BalancedLinesLayout.h"

namespace InterfaceComponents {

BalancedLines::BalancedLines(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_layout(new BalancedLinesLayout(this))
{
    m_layout->addWidget(content);
    // Height-for-width lets parent layouts ask the balanced height at each width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace InterfaceComponents
