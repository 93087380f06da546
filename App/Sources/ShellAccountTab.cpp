#include "ShellAccountTab.h"

#include "Halcyra.h"
#include "HalcyraSettingsTab.h"
#include "HalcyraSymbols.h"

#include <QApplication>
#include <QPalette>

namespace corvia {

namespace {

// The size the settings window's tab bar draws its symbols at.
constexpr int tabSymbolSize = 16;

} // namespace

std::optional<SettingsAccountTab> accountSettingsTab(QObject* account)
{
    auto* halcyra = qobject_cast<HalcyraKit::Halcyra*>(account);
    if (!halcyra)
        return std::nullopt;
    const QColor symbolColor = QApplication::palette().color(QPalette::WindowText);
    return SettingsAccountTab { HalcyraUI::HalcyraSettingsTab::title(),
        HalcyraUI::HalcyraSymbols::icon(HalcyraUI::HalcyraSettingsTab::systemImage(), tabSymbolSize, symbolColor),
        [halcyra](QWidget* parent) {
            return new HalcyraUI::HalcyraSettingsTab(halcyra, HalcyraUI::HalcyraSettingsTab::width, parent);
        } };
}

} // namespace corvia
