#include "EmptyStatePlaceholder.h"

#include "SymbolView.h"
#include "TextStyle.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace corvia {

namespace {

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

EmptyStatePlaceholder::EmptyStatePlaceholder(const QString& symbol, const QString& title, const QString& description,
    const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);

    m_symbol = new InterfaceComponents::SymbolView(
        symbol, symbolSize, InterfaceComponents::secondaryTextColor(palette()), {}, this);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);

    QFont titleFont = InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::title2);
    titleFont.setBold(true);
    m_title = centredLabel(title, titleFont, this);
    m_title->setAccessibleName(title);
    layout->addWidget(m_title);

    m_description
        = centredLabel(description, InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::body), this);
    InterfaceComponents::useSecondaryTextColor(m_description);
    m_description->setVisible(!description.isEmpty());
    layout->addWidget(m_description);

    if (!actions.isEmpty()) {
        layout->addSpacing(actionsSpacing - spacing);
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing);
        row->addStretch(1);
        for (QWidget* action : actions)
            row->addWidget(action);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
}

void EmptyStatePlaceholder::resizeEvent(QResizeEvent* event)
{
    // The texts take the layout's full width, so that the layout asks a wrapping label for its
    // height at the width it really gets; an aligned label would be laid out at its own size hint,
    // narrower than the column, and lose its last lines. Side margins keep the lines at most
    // `textMaximumWidth` long, centred.
    const int side = std::max(0, (event->size().width() - textMaximumWidth) / 2);
    layout()->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

void EmptyStatePlaceholder::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

void EmptyStatePlaceholder::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

} // namespace corvia
