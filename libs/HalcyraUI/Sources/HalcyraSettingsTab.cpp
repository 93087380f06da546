/*
 * Builds the account page of a settings window, setting the account object as a host value on the
 * tab before the pane is made, so the pane and every screen under it find it when they are
 * created.
 */
#include "HalcyraSettingsTab.h"

#include "HalcyraEnvironment.h"
#include "HalcyraPane.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace HalcyraUI {

QString HalcyraSettingsTab::title()
{
    return QCoreApplication::translate("HalcyraSettingsTab", "Halcyra");
}

QString HalcyraSettingsTab::systemImage()
{
    return QStringLiteral("person.crop.circle");
}

HalcyraSettingsTab::HalcyraSettingsTab(HalcyraKit::Halcyra* halcyra, int width, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("halcyra.settings"));
    setAccessibleName(title());
    // Must come before the pane is made: the pane takes the account object from the host's values
    // at construction.
    HalcyraEnvironment::setHalcyra(this, halcyra);
    m_pane = new HalcyraPane(width, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);
}

} // namespace HalcyraUI
