/*
 * Builds a feed updater around the controller's own user driver and, on destruction, ends the
 * updater first.
 */
#include "StandardUpdaterController.h"

namespace UpdaterKit {

StandardUpdaterController::StandardUpdaterController(
    UpdateBundle bundle, UpdateCycleDelegate* delegate, UpdaterEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_updater(std::make_unique<FeedUpdater>(bundle, bundle, m_userDriver, delegate, std::move(environment)))
{
}

StandardUpdaterController::~StandardUpdaterController()
{
    // Runs in the destructor body, while the user driver the updater was given is still alive.
    m_updater.reset();
}

} // namespace UpdaterKit
