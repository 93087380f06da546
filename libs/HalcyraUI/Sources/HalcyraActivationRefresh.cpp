#include "HalcyraActivationRefresh.h"

#include "Halcyra.h"

#include <QGuiApplication>

namespace HalcyraUI {

HalcyraActivationRefresh::HalcyraActivationRefresh(HalcyraKit::Halcyra& halcyra)
{
    // The account object is the context: once it is gone, activations reach nothing.
    m_observer = QObject::connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, &halcyra, [&halcyra](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                halcyra.refreshInBackground();
        });
}

HalcyraActivationRefresh::~HalcyraActivationRefresh()
{
    QObject::disconnect(m_observer);
}

} // namespace HalcyraUI
