/*
 * Starts a background refresh of the account object each time the application becomes active,
 * through a connection that also holds a guarded pointer to it.
 */
#include "HalcyraActivationRefresh.h"

#include "Halcyra.h"

#include <QGuiApplication>
#include <QPointer>

namespace HalcyraUI {

HalcyraActivationRefresh::HalcyraActivationRefresh(HalcyraKit::Halcyra& halcyra, QObject* parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [halcyra = QPointer<HalcyraKit::Halcyra>(&halcyra)](Qt::ApplicationState state) {
            if (halcyra && state == Qt::ApplicationActive)
                halcyra->refreshInBackground();
        });
}

} // namespace HalcyraUI
