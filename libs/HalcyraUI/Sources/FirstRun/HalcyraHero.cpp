#include "HalcyraHero.h"

#include "HalcyraFirstRunMetrics.h"
#include "SymbolView.h"

#include <QHBoxLayout>

namespace HalcyraUI {

HalcyraHero::HalcyraHero(const QString& systemImage, QWidget* parent)
    : QWidget(parent)
{
    using namespace HalcyraFirstRunMetrics;
    setFixedHeight(heroHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a colour of its own the symbol takes the tint colour.
    auto* symbol = new InterfaceComponents::SymbolView(
        systemImage, heroGlyphSize, std::nullopt, InterfaceComponents::SystemSymbol::Weight::regular, this);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    setAccessibleName(QString());
}

} // namespace HalcyraUI
