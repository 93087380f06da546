/*
 * Lays out a fixed warning symbol beside a wrapping, selectable label; setMessage keeps the
 * label's text and both accessible names equal, so message() reads back exactly what was set.
 */
#include "SignInErrorLine.h"

#include "HalcyraSignInMethodsView.h"
#include "SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace HalcyraUI {

SignInErrorLine::SignInErrorLine(QWidget* parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("halcyra.signIn.error"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* symbol = new InterfaceComponents::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
        HalcyraSignInMetrics::errorSymbolSize, QColor(Qt::red), InterfaceComponents::SystemSymbol::Weight::regular,
        this);
    // Top alignment keeps the symbol beside the first line when the message wraps onto several.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Mouse selection lets the user copy the message; the plain-text format shows it verbatim.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 1);
}

QString SignInErrorLine::message() const
{
    return m_text->text();
}

void SignInErrorLine::setMessage(const QString& message)
{
    m_text->setText(message);
    setAccessibleName(message);
    m_text->setAccessibleName(message);
}

} // namespace HalcyraUI
