#pragma once

#include "UpdateItem.h"
#include "UpdaterError.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace UpdaterKit {

// Why the framework checks. The numbers are stable; log lines quote them.
enum class UpdateCheckKind : int { userInitiated = 0, background = 1, informationOnly = 2 };

// The updater's questions to its host and its reports on an update cycle, called on the GUI
// thread. Every operation has a neutral default, so a delegate implements only what it needs.
class UpdateCycleDelegate {
public:
    virtual ~UpdateCycleDelegate() = default;

    // The feed document to load; none falls back to the bundle's configured feed address.
    virtual std::optional<QString> feedURLString() { return std::nullopt; }
    // The feed channel names whose items may be offered; items without a channel always may.
    virtual QSet<QString> allowedChannels() { return {}; }
    virtual bool mayPerformUpdateCheck(UpdateCheckKind kind) { return true; }

    virtual void didFinishLoadingFeed(const UpdateFeed& feed) { }
    virtual void didFindValidUpdate(const UpdateItem& item) { }
    virtual void didNotFindUpdate(const UpdaterError& error) { }
    virtual void willDownloadUpdate(const UpdateItem& item, const QUrl& request) { }
    virtual void didDownloadUpdate(const UpdateItem& item) { }
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdaterError& error) { }
    virtual void userDidCancelDownload() { }
    virtual void willExtractUpdate(const UpdateItem& item) { }
    virtual void didExtractUpdate(const UpdateItem& item) { }
    virtual void willInstallUpdate(const UpdateItem& item) { }
    virtual void willRelaunchApplication() { }
    // The next automatic check is due in `delay` seconds.
    virtual void willScheduleUpdateCheck(double delay) { }
    virtual void willNotScheduleUpdateCheck() { }
    virtual void didAbortWithError(const UpdaterError& error) { }
    // The cycle of a check of `kind` ended, with the error that ended it, if any.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) { }
};

} // namespace UpdaterKit
