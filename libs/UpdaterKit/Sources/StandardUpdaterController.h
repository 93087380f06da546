#pragma once

#include "FeedUpdater.h"
#include "StandardUpdaterUserDriver.h"

#include <QObject>

#include <memory>

namespace UpdaterKit {

// The framework's ready-made pairing of an updater with its own update windows. It starts
// nothing by itself: the owner starts the updater when it decides to.
class StandardUpdaterController final : public QObject {
    Q_OBJECT
public:
    // `delegate` answers the updater's questions and must outlive the controller.
    StandardUpdaterController(UpdateBundle bundle, UpdateCycleDelegate* delegate,
        UpdaterEnvironment environment = UpdaterEnvironment::current(), QObject* parent = nullptr);
    ~StandardUpdaterController() override;

    Updater& updater() { return *m_updater; }
    StandardUpdaterUserDriver& userDriver() { return m_userDriver; }

    // The user's "Check for Updates…", answered with the framework's windows.
    void checkForUpdates() { m_updater->checkForUpdates(); }

private:
    StandardUpdaterUserDriver m_userDriver;
    std::unique_ptr<FeedUpdater> m_updater;
};

} // namespace UpdaterKit
