/*
 * Lays out one onboarding feature row: a fixed-size symbol column beside a vertical stack of the
 * title over the wrapped, secondary-coloured detail. The whole row gets one accessible name that
 * joins title and detail with a comma; title "A" and detail "B" give "A, B".
 */
#include "OnboardingFeatureRow.h"

#include "OnboardingMetrics.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace InterfaceComponents {

OnboardingFeatureRow::OnboardingFeatureRow(
    const QString& symbol, const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    using namespace OnboardingMetrics;
    setAccessibleName(title + QStringLiteral(", ") + detail);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(featureSpacing);
    // Keeps the symbol and the texts at the top when the row is taller than they need, for example
    // when the detail wraps to several lines.
    layout->setAlignment(Qt::AlignTop);

    m_symbol = new SymbolView(symbol, featureSymbolSize, std::nullopt, SystemSymbol::Weight::regular, this);
    // The symbol is drawn at 28 pixels inside a column 36 wide, which leaves room between the
    // symbol and the texts.
    m_symbol->setFixedSize(featureSymbolColumnWidth, featureSymbolSize);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(featureTextSpacing);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::headline));
    m_detail = new QLabel(detail, this);
    m_detail->setTextFormat(Qt::PlainText);
    // Only the detail wraps; the title stays on one line.
    m_detail->setWordWrap(true);
    m_detail->setFont(textStyleFont(TextStyle::body));
    useSecondaryTextColor(m_detail);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    // The texts take the rest of the row, which leaves nothing for a trailing spacer to fill.
    layout->addLayout(texts, 1);
}

} // namespace InterfaceComponents
