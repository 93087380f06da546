#include "HalcyraPageLayout.h"

#include "HalcyraFirstRunMetrics.h"
#include "OnboardingBackButton.h"
#include "OnboardingBar.h"
#include "PageHeading.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace HalcyraUI {

HalcyraPageLayout::HalcyraPageLayout(const QString& identifier, const QString& title, const QString& subtitle,
    const std::optional<QString>& subtitleIdentifier, std::function<void()> back, QWidget* hero, QWidget* content,
    QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_heading(new PageHeading(title, subtitle, subtitleIdentifier))
    , m_scroll(new QScrollArea(this))
{
    using namespace HalcyraFirstRunMetrics;
    setObjectName(identifier);
    setAccessibleName(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area is no stop of its own: it would take the window's first focus from the
    // page's default button and read to a screen reader as a nameless control. It still scrolls
    // to whichever of its controls Tab focuses.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(pageSidePadding, pageTopPadding, pageSidePadding, pageBottomPadding);
    column->setSpacing(pageSpacing);
    // Stretch on both sides keeps a page that fits centred; a taller one scrolls from its top.
    column->addStretch(1);
    if (hero)
        column->addWidget(hero, 0, Qt::AlignHCenter);
    column->addLayout(centredRow(m_heading));
    if (content)
        column->addWidget(content);
    column->addStretch(1);
    m_scroll->setWidget(inner);
    layout->addWidget(m_scroll, 1);

    if (back) {
        // Over the page's top corner, a child of the page rather than of the scroll area: a
        // scroll area shows a screen reader only its viewport and scroll bars, so a button laid
        // over it would be a Tab stop that nothing reads.
        auto* button
            = new InterfaceComponents::OnboardingBackButton(QStringLiteral("halcyra.firstRun.back"), std::move(back));
        InterfaceComponents::onboardingBack(this, 0, button);
    }

    layout->addWidget(new InterfaceComponents::OnboardingBar(leading, trailing, this));
}

} // namespace HalcyraUI
