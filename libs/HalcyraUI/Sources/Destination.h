#pragma once

#include "HalcyraSymbols.h"

namespace HalcyraUI {

namespace DestinationMetrics {
inline constexpr int side = 20;
} // namespace DestinationMetrics

// Where tapping an app's row leads: the installed app ("arrow.up.forward.app") or its website
// ("globe"), drawn faintly at the row's end. Identified as "halcyra.apps.destination." + id.
class Destination final : public QWidget {
    Q_OBJECT

public:
    Destination(const QString& appID, bool opensApp, QWidget* parent = nullptr);

    bool opensApp() const { return m_opensApp; }
    QString symbolName() const;

private:
    bool m_opensApp;
    HalcyraSymbolView* m_symbol;
};

} // namespace HalcyraUI
