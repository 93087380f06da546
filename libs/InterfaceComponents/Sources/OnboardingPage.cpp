/*
 * Builds an onboarding page as a column, at most 540 wide, that is centred in the page. The column
 * stacks an optional hero, the title, the message and optional content. centredRow gives the
 * widget a stretch of 1000 against 1 on each side, so the widget takes nearly all spare width up
 * to its maximum, and the side stretches take what is left. The title and message labels are each
 * wrapped in a BalancedLines, and it is that wrapper, not the label, that goes into the layout.
 */
#include "OnboardingPage.h"

#include "BalancedLines.h"
#include "OnboardingMetrics.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace InterfaceComponents {

QHBoxLayout* centredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // With 1002 spare pixels, the 1:1000:1 split gives the widget about 1000 and each side about 1
    // until the widget reaches its maximum width; after that the sides take all the spare width.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

OnboardingPage::OnboardingPage(const QString& title, const QString& message, const QString& identifier, QWidget* hero,
    QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_column(new QWidget(this))
    , m_hero(hero)
    , m_content(content)
{
    using namespace OnboardingMetrics;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(centredRow(m_column));
    m_column->setObjectName(identifier);
    m_column->setAccessibleName(title);
    m_column->setMaximumWidth(pageMaxWidth);

    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pageSpacing);

    // The hero spacing is added only when there is a hero, so a page without one starts directly
    // with the title.
    if (hero) {
        layout->addWidget(hero, 0, Qt::AlignHCenter);
        layout->addSpacing(heroSpacing);
    }

    QFont titleFont = textStyleFont(TextStyle::largeTitle);
    titleFont.setWeight(QFont::Bold);
    m_title = wrappedLabel(title, titleFont, m_column);
    m_titleLines = new BalancedLines(m_title, m_column);
    layout->addWidget(m_titleLines);

    m_message = wrappedLabel(message, textStyleFont(TextStyle::title3), m_column);
    useSecondaryTextColor(m_message);
    m_messageLines = new BalancedLines(m_message, m_column);
    // The message is capped at 420, narrower than the 540 column, and its own centred row keeps it
    // in the middle.
    m_messageLines->setMaximumWidth(messageMaxWidth);
    layout->addSpacing(messageTopPadding);
    layout->addLayout(centredRow(m_messageLines));

    // The content padding is added only with content, so a page without it ends directly at the
    // message.
    if (content) {
        layout->addSpacing(contentTopPadding);
        layout->addWidget(content);
    }
}

} // namespace InterfaceComponents
