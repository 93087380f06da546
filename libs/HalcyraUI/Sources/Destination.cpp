/*
 * Draws the faint symbol at a row's end that shows whether tapping opens the installed app or its
 * website.
 */
#include "Destination.h"

#include "HalcyraAccessibility.h"

#include <QPalette>
#include <QVBoxLayout>

namespace HalcyraUI {

namespace {

QColor tertiary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // Window text at 35% opacity, taken from the palette at construction.
    color.setAlphaF(0.35);
    return color;
}

} // namespace

Destination::Destination(const QString& appID, bool opensApp, QWidget* parent)
    : QWidget(parent)
    , m_opensApp(opensApp)
    , m_symbol(new HalcyraSymbolView(opensApp ? QStringLiteral("arrow.up.forward.app") : QStringLiteral("globe"),
          DestinationMetrics::side, tertiary(palette()), this))
{
    setObjectName(QStringLiteral("halcyra.apps.destination.") + appID);
    // Clicks pass through to the row. The row's accessible description already says where it
    // leads, so the symbol is hidden from accessibility.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_symbol);
}

QString Destination::symbolName() const
{
    return m_symbol->name();
}

} // namespace HalcyraUI
