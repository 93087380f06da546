#include "PermissionNotice.h"

#include "SymbolView.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace InterfaceComponents {

PermissionNotice::PermissionNotice(const QString& symbol, const QColor& tint, const QString& text,
    const QString& identifier, const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_text = new QLabel(text, this);
    m_text->setObjectName(identifier);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(textStyleFont(TextStyle::callout));
    useSecondaryTextColor(m_text);
    // Wider than its text when there is room, and as tall as its wrapped lines need.
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);

    // The symbol is one text line tall, so its middle sits on the first line of the text
    // however many lines the text wraps to.
    const int lineHeight = QFontMetrics(m_text->font()).height();
    m_symbol = new SymbolView(symbol, lineHeight - 2, tint, SystemSymbol::Weight::regular, this);
    m_symbol->setFixedSize(lineHeight, lineHeight);

    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    for (QWidget* action : actions)
        layout->addWidget(action, 0, Qt::AlignTop);
}

} // namespace InterfaceComponents
