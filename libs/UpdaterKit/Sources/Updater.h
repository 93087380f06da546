#pragma once

#include "UpdaterError.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

namespace UpdaterKit {

// One updater of the update framework: it checks a feed, offers a newer build through its user
// driver, and downloads, verifies and installs it. The update controller and the inline engine
// use it only through this interface, so the engine can be tried on a scripted updater. GUI
// thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override;

    // Makes the updater ready: checks its settings and install folder and schedules automatic
    // checks. None on success; the error that keeps it from running otherwise. Starting a
    // started updater succeeds and does nothing.
    virtual std::optional<UpdaterError> start() = 0;
    // True while started and no update cycle runs, so a check may begin.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for; ignored unless a check may begin.
    virtual void checkForUpdates() = 0;
    // Starts the wait for the next automatic check afresh, as after a change of settings.
    virtual void resetUpdateCycle() = 0;
    // The feed document the next check loads: the delegate's answer, else the bundle's setting.
    virtual std::optional<QUrl> feedURL() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual std::chrono::seconds updateCheckInterval() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;

signals:
    // Fires whenever canCheckForUpdates() changes.
    void canCheckForUpdatesChanged();
};

} // namespace UpdaterKit
